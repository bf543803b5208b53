#include "sync/davsync/CalDAVSyncCollections.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/dav/CDCalendar.h"
#include "sync/davsync/CalDAVSyncCommon.h"

#include <QHash>
#include <QSet>
#include <functional>

namespace CalDAVSync {

void TrashCategoryEvents(TDB& DB, int idCategory) {
    DB.ExecWriteSQL(1, QStringLiteral("update TaskEditView set Status=1 where Category=:P0"), idCategory, true);
}

namespace {

enum class TKind { Categories, Calendars, ToDoLists };

// The local containers of a pass, seen the same way for the three kinds.
struct TSide {
    std::function<qsizetype()> Count;
    std::function<qint64(qsizetype)> Id;
    std::function<qsizetype(qint64)> IndexOf;
    std::function<QString(qsizetype)> Name;
    std::function<TDateTime(qsizetype)> Changed;
    std::function<bool(qsizetype)> Exportable;
    std::function<qint32(qsizetype)> Color;
    std::function<void(qsizetype, const QString&)> Rename;
    // A new container named after the collection; answers its id.
    std::function<qint64(const TCDCollection&)> AddNew;
    std::function<void(qint64)> Delete;
    std::function<void()> Store;
};

struct TRemote {
    qint64 Key = 0;
    qint32 Hash = 0;
    TCDCollection* Col = nullptr;
    bool Gone = false;
};

bool TakesPart(TKind Kind, const TCDCollection& C) {
    return Kind == TKind::ToDoLists ? C.SupportVTODO() && !C.SupportVEVENT() : C.SupportVEVENT();
}

qint32 HashOf(TKind Kind, const TCDCollection& C) {
    return Kind == TKind::Calendars ? CollectionHash(C) : CollectionNameHash(C.Name());
}

QString Id(qint64 V) {
    return QString::number(V);
}

bool RunPass(TDB& DB, TCDCalendar& Client, const TThreadParam& Profile, TKind Kind, TSide& S) {
    static const char* const names[] = {"CategoriesSync", "Sync Calendars", "Sync ToDoLists"};
    static const char* const counts[] = {"CategoriesCount=", "CalendarsCount=", "ToDoListsCount="};
    static const char* const pairTexts[] = {"CategSyncInfoCount=", "SyncInfoCount=", "SyncInfoCount="};
    static const char* const stores[] = {"CategoriesStore", "CalendarsStore", "ToDoListStore"};
    static const int keys[] = {-2, -4, -3};
    const int k = int(Kind);
    const bool cats = Kind == TKind::Categories;
    const TSyncDirection dir = Profile.Direction();
    const bool del = Profile.DeleteItems();
    const QString none = GetLangStr(899);

    AddLog(QString::fromLatin1(names[k]));
    AddLog(QString::fromLatin1(counts[k]) + QString::number(S.Count()));
    TSyncInfoList pairs(DB, Profile.SyncType());
    pairs.Load(Profile.idThreadParam(), keys[k]);
    AddLog(QString::fromLatin1(pairTexts[k]) + QString::number(pairs.Count()));
    std::vector<TRemote> remote;
    QHash<qint64, int> byKey;
    for (const auto& c : Client.Calendars()) {
        if (!TakesPart(Kind, *c)) continue;
        byKey.insert(CollectionKey(c->URL()), int(remote.size()));
        remote.push_back({CollectionKey(c->URL()), HashOf(Kind, *c), c.get(), false});
    }
    AddLog(QStringLiteral("ItemInfoCount=") + QString::number(remote.size()));
    if (Kind == TKind::ToDoLists && Client.IsiCloud())
        for (const TRemote& r : remote)
            if (r.Col->Name().contains(QStringLiteral("\u26A0\uFE0F")))
                throw EVexaError(Format(GetLangStr(4299), {r.Col->Name()}));
    const auto find = [&](qint64 key) -> TRemote* {
        const auto it = byKey.constFind(key);
        return it == byKey.constEnd() || remote[size_t(*it)].Gone ? nullptr : &remote[size_t(*it)];
    };
    const auto deleteCollection = [&](const TCDCollection& C) {
        Client.SetBaseURL(C.URL());
        Client.DeleteCalendar();
    };
    const auto hasNonePair = [&] {
        for (qsizetype i = 0; i < pairs.Count(); ++i)
            if (pairs.Get(i)->idLocalRecord() == 0) return true;
        return false;
    };
    // Containers taken out of this run (their pairs stay stored).
    QSet<qint64> dropped;

    TWriteTransaction tr(DB);
    const qsizetype pairCount = pairs.Count();
    for (qsizetype i = pairCount - 1; i >= 0; --i) {
        TSyncInfo& p = *pairs.Get(i);
        TRemote* e = find(p.idRecord());
        const bool noneCat = cats && p.idLocalRecord() == 0;
        const qsizetype li = noneCat ? -1 : S.IndexOf(p.idLocalRecord());
        const bool local = noneCat || li >= 0;
        const bool exportable = noneCat || (li >= 0 && S.Exportable(li));
        if (!e && !local) {
            pairs.Delete(i, true);
        } else if (!e) {
            if (dir == sdFromVexa) {
                pairs.Delete(i, true);
            } else if (del && exportable) {
                AddLog(QStringLiteral("Delete1 ") + Id(p.idLocalRecord()));
                if (cats) TrashCategoryEvents(DB, int(p.idLocalRecord()));
                if (!noneCat) S.Delete(p.idLocalRecord());
                pairs.Delete(i, true);
            } else {
                dropped.insert(p.idLocalRecord());
                pairs.Forget(i);
            }
        } else if (!local) {
            if (dir == sdToVexa) {
                pairs.Delete(i, true);
            } else {
                if (del) {
                    AddLog(QStringLiteral("Delete2 ") + e->Col->Name());
                    deleteCollection(*e->Col);
                    pairs.Delete(i, true);
                } else {
                    pairs.Forget(i);
                }
                e->Gone = true;
            }
        }
        SetStatusPos(int(pairCount - i), int(pairCount));
        if (StatusCancelled()) return false;
    }

    // New containers: without a pair, not dropped, exportable.
    std::vector<qint64> fresh;
    for (qsizetype i = 0; i < S.Count(); ++i) {
        const qint64 id = S.Id(i);
        if (!dropped.contains(id) && S.Exportable(i) && pairs.IndexOfSyncInfo(id, true) < 0) fresh.push_back(id);
    }
    for (TRemote& e : remote) {
        if (e.Gone) continue;
        const TCDCollection& c = *e.Col;
        const qsizetype at = pairs.IndexOfSyncInfo(e.Key, false);
        if (at < 0) {
            qint64 match = 0;
            for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
                if (S.Name(S.IndexOf(*it)) == c.Name()) {
                    match = *it;
                    fresh.erase(std::next(it).base());
                    break;
                }
            if (match != 0) {
                AddLog(QStringLiteral("Add1 ") + Id(match) + QStringLiteral("  ") + c.URL());
                pairs.Add(e.Key, match, e.Hash, QString(), QString());
            } else if (cats && c.Name() == none) {
                if (!hasNonePair()) {
                    AddLog(QStringLiteral("Add2 ") + c.URL());
                    pairs.Add(e.Key, 0, e.Hash, QString(), QString());
                }
            } else if (dir != sdFromVexa) {
                AddLog(QStringLiteral("Add3 ") + c.URL());
                pairs.Add(e.Key, S.AddNew(c), e.Hash, QString(), QString());
            } else if (del && Kind != TKind::Calendars) {
                AddLog(QStringLiteral("Delete3 ") + c.Name());
                deleteCollection(c);
            }
        } else {
            TSyncInfo& p = *pairs.Get(at);
            if (cats && p.idLocalRecord() == 0) {
                if (e.Hash != p.Hash() && dir != sdFromVexa && c.Name() != none) {
                    AddLog(QStringLiteral("Add4 ") + c.URL());
                    pairs.Add(e.Key, S.AddNew(c), e.Hash, QString(), QString());
                }
            } else {
                const qsizetype li = S.IndexOf(p.idLocalRecord());
                if (li >= 0 && S.Exportable(li)) {
                    const bool remoteChanged = e.Hash != p.Hash();
                    const bool localChanged = S.Changed(li).Value() > p.LastChanged.Value();
                    if (remoteChanged || localChanged) {
                        if (dir == sdFromVexa || (dir == sd2Way && localChanged)) {
                            if (S.Name(li) != c.Name()) {
                                AddLog(QStringLiteral("Rename1 ") + c.URL());
                                Client.SetBaseURL(c.URL());
                                Client.RenameCalendar(S.Name(li));
                            }
                            if (Kind == TKind::Calendars && S.Color(li) != qint32(c.CalendarColor())) {
                                AddLog(QStringLiteral("ChangeColor1 ") + c.URL());
                                Client.SetBaseURL(c.URL());
                                Client.ChangeCalendarColor(TColor(S.Color(li)));
                            }
                            // The server now holds the local name and colour:
                            // the pair takes their hash and a fresh stamp, else
                            // the local side looks changed in every later run
                            // and overwrites what the server changes next.
                            p.SetHash(Kind == TKind::Calendars ? CollectionHash(S.Name(li), S.Color(li))
                                                               : CollectionNameHash(S.Name(li)));
                            p.Changed = true;
                        } else {
                            AddLog(QStringLiteral("Rename2 ") + c.URL());
                            S.Rename(li, c.Name());
                            p.SetHash(e.Hash);
                        }
                    }
                }
            }
        }
        if (StatusCancelled()) return false;
    }

    for (const qint64 id : fresh) {
        const qsizetype li = S.IndexOf(id);
        if (li < 0) continue;
        const QString name = S.Name(li);
        if (dir != sdToVexa) {
            if (cats && (IndexOfCollectionByName(Client, name) >= 0 || CountCategoryEvents(DB, qint32(id)) <= 0))
                continue;
            AddLog(QStringLiteral("Add5 ") + name);
            const int type = Kind == TKind::Categories ? 0 : Kind == TKind::Calendars ? 1 : 2;
            const TCDCollection made =
                Client.CreateCalendar(name, type, Kind == TKind::Calendars ? TColor(S.Color(li)) : clNone);
            pairs.Add(CollectionKey(made.URL()), id, HashOf(Kind, made), QString(), QString());
        } else if (del) {
            AddLog(QStringLiteral("Delete4 ") + name);
            if (cats) TrashCategoryEvents(DB, int(id));
            S.Delete(id);
        }
        if (Kind == TKind::Calendars && StatusCancelled()) return false;
    }

    AddLog(QString::fromLatin1(stores[k]));
    S.Store();
    tr.Commit();
    if (cats && !hasNonePair() && CountCategoryEvents(DB, 0) > 0) {
        AddLog(QStringLiteral("Add None"));
        const TCDCollection made = Client.CreateCalendar(none, 0, clNone);
        pairs.Add(CollectionKey(made.URL()), 0, CollectionNameHash(made.Name()), QString(), QString());
    }
    pairs.Store(true, false);
    AddLog(QString::fromLatin1(names[k]) + QStringLiteral(" OK"));
    return true;
}

// The item-list based sides (calendars, to-do lists).
template <class TList, class TItem> void ItemSide(TSide& S, TList& L) {
    S.Count = [&L] { return L.Count(); };
    S.Id = [&L](qsizetype i) { return L.Get(i)->idItem(); };
    S.IndexOf = [&L](qint64 id) { return L.IndexOfItem(id); };
    S.Name = [&L](qsizetype i) { return static_cast<TItem*>(L.Get(i))->GetName(); };
    S.Changed = [&L](qsizetype i) { return L.Get(i)->LastChanged(); };
    S.Exportable = [&L](qsizetype i) { return L.Get(i)->CanExport(); };
    S.Rename = [&L](qsizetype i, const QString& N) { static_cast<TItem*>(L.Get(i))->SetName(N); };
    S.Delete = [&L](qint64 id) { L.DeleteItem(id, true, true); };
    S.Store = [&L] { L.Store(true); };
}

} // namespace

bool SyncCategoryCollections(TDB& DB, TCDCalendar& Client, TCategoryList& Categories, const TThreadParam& Profile) {
    Categories.Load(CategoryTypeBit(ctCategory));
    TSide s;
    TCategoryList& L = Categories;
    s.Count = [&L] { return L.Count(); };
    s.Id = [&L](qsizetype i) { return qint64(L.Get(i)->idCategory()); };
    s.IndexOf = [&L](qint64 id) { return L.IndexOfCategory(qint32(id)); };
    s.Name = [&L](qsizetype i) { return L.Get(i)->GetName(); };
    s.Changed = [&L](qsizetype i) { return L.Get(i)->LastChanged(); };
    s.Exportable = [](qsizetype) { return true; };
    s.Color = [&L](qsizetype i) { return L.Get(i)->Color(); };
    s.Rename = [&L](qsizetype i, const QString& N) { L.Get(i)->SetName(N); };
    s.AddNew = [&L](const TCDCollection& C) { return qint64(L.FindCategory(C.Name(), true)); };
    s.Delete = [&L](qint64 id) { L.DeleteCategory(qint32(id), true); };
    s.Store = [&L] { L.Store(true); };
    return RunPass(DB, Client, Profile, TKind::Categories, s);
}

bool SyncCalendarCollections(TDB& DB, TCDCalendar& Client, TCalendarList& Calendars, const TThreadParam& Profile) {
    TSide s;
    ItemSide<TCalendarList, TCalendar>(s, Calendars);
    TCalendarList& L = Calendars;
    s.Color = [&L](qsizetype i) { return static_cast<TCalendar*>(L.Get(i))->Color(); };
    const qint32 account = Profile.idThreadParam();
    s.AddNew = [&L, account](const TCDCollection& C) {
        TCalendar* c = L.AddNew();
        c->SetName(C.Name());
        c->SetidAccount(account);
        c->SetColor(qint32(C.CalendarColor()));
        return c->idItem();
    };
    return RunPass(DB, Client, Profile, TKind::Calendars, s);
}

bool SyncToDoListCollections(TDB& DB, TCDCalendar& Client, TToDoListInfoList& ToDoLists,
                             const TThreadParam& Profile) {
    TSide s;
    ItemSide<TToDoListInfoList, TTreeInfo>(s, ToDoLists);
    s.Color = [](qsizetype) { return qint32(clNone); };
    TToDoListInfoList& L = ToDoLists;
    s.AddNew = [&L](const TCDCollection& C) {
        TTreeInfo* t = L.AddNew();
        t->SetName(C.Name());
        return t->idItem();
    };
    return RunPass(DB, Client, Profile, TKind::ToDoLists, s);
}

} // namespace CalDAVSync
