#include "sync/davsync/CalDAVSyncCollections.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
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

const char* const PassNames[] = {"CategoriesSync", "Sync Calendars", "Sync ToDoLists"};

// One container pass, along its steps; false from a step: cancelled.
struct TPass {
    TDB& DB;
    TCDCalendar& Client;
    const TThreadParam& Profile;
    const TKind Kind;
    TSide& S;
    const int k = int(Kind);
    const bool Cats = Kind == TKind::Categories;
    const TSyncDirection Dir = Profile.Direction();
    const bool Del = Profile.DeleteItems();
    const QString None = GetLangStr(899);

    TSyncInfoList Pairs{DB, Profile.SyncType()};
    std::vector<TRemote> Remote;
    QHash<qint64, int> ByKey;
    // Containers taken out of this run (their pairs stay stored).
    QSet<qint64> Dropped;
    // New containers: without a pair, not dropped, exportable.
    std::vector<qint64> Fresh;

    void ReadBothSides();
    TRemote* Find(qint64 Key) {
        const auto it = ByKey.constFind(Key);
        return it == ByKey.constEnd() || Remote[size_t(*it)].Gone ? nullptr : &Remote[size_t(*it)];
    }
    void DeleteCollection(const TCDCollection& C) {
        Client.SetBaseURL(C.URL());
        Client.DeleteCalendar();
    }
    bool HasNonePair() const {
        for (qsizetype i = 0; i < Pairs.Count(); ++i)
            if (Pairs.Get(i)->idLocalRecord() == 0) return true;
        return false;
    }
    bool PairsGone();
    bool Collections();
    void UnpairedCollection(TRemote& E);
    void PairedCollection(TRemote& E, TSyncInfo& P);
    bool OnlyLocal();
    void Store();
};

void TPass::ReadBothSides() {
    static const char* const counts[] = {"CategoriesCount=", "CalendarsCount=", "ToDoListsCount="};
    static const char* const pairTexts[] = {"CategSyncInfoCount=", "SyncInfoCount=", "SyncInfoCount="};
    static const int keys[] = {-2, -4, -3};
    AddLog(QString::fromLatin1(PassNames[k]));
    AddLog(QString::fromLatin1(counts[k]) + QString::number(S.Count()));
    Pairs.Load(Profile.idThreadParam(), keys[k]);
    AddLog(QString::fromLatin1(pairTexts[k]) + QString::number(Pairs.Count()));
    for (const auto& c : Client.Calendars()) {
        if (!TakesPart(Kind, *c)) continue;
        ByKey.insert(CollectionKey(c->URL()), int(Remote.size()));
        Remote.push_back({CollectionKey(c->URL()), HashOf(Kind, *c), c.get(), false});
    }
    AddLog(QStringLiteral("ItemInfoCount=") + QString::number(Remote.size()));
    if (Kind == TKind::ToDoLists && Client.IsiCloud())
        for (const TRemote& r : Remote)
            if (r.Col->Name().contains(QStringLiteral("\u26A0\uFE0F")))
                throw EVexaError(Format(GetLangStr(4299), {r.Col->Name()}));
}

// The pairs whose collection or container went; then the containers without a pair.
bool TPass::PairsGone() {
    const qsizetype pairCount = Pairs.Count();
    for (qsizetype i = pairCount - 1; i >= 0; --i) {
        TSyncInfo& p = *Pairs.Get(i);
        TRemote* e = Find(p.idRecord());
        const bool noneCat = Cats && p.idLocalRecord() == 0;
        const qsizetype li = noneCat ? -1 : S.IndexOf(p.idLocalRecord());
        const bool local = noneCat || li >= 0;
        const bool exportable = noneCat || (li >= 0 && S.Exportable(li));
        if (!e && !local) {
            Pairs.Delete(i, true);
        } else if (!e) {
            if (Dir == sdFromVexa) {
                Pairs.Delete(i, true);
            } else if (Del && exportable) {
                AddLog(QStringLiteral("Delete1 ") + Id(p.idLocalRecord()));
                if (Cats) TrashCategoryEvents(DB, int(p.idLocalRecord()));
                if (!noneCat) S.Delete(p.idLocalRecord());
                Pairs.Delete(i, true);
            } else {
                Dropped.insert(p.idLocalRecord());
                Pairs.Forget(i);
            }
        } else if (!local) {
            if (Dir == sdToVexa) {
                Pairs.Delete(i, true);
            } else {
                if (Del) {
                    AddLog(QStringLiteral("Delete2 ") + e->Col->Name());
                    DeleteCollection(*e->Col);
                    Pairs.Delete(i, true);
                } else {
                    Pairs.Forget(i);
                }
                e->Gone = true;
            }
        }
        SetStatusPos(int(pairCount - i), int(pairCount));
        if (StatusCancelled()) return false;
    }
    for (qsizetype i = 0; i < S.Count(); ++i) {
        const qint64 id = S.Id(i);
        if (!Dropped.contains(id) && S.Exportable(i) && Pairs.IndexOfSyncInfo(id, true) < 0) Fresh.push_back(id);
    }
    return true;
}

// A collection without a pair: matched by name, the "none" category, new here, or deleted.
void TPass::UnpairedCollection(TRemote& E) {
    const TCDCollection& c = *E.Col;
    qint64 match = 0;
    for (auto it = Fresh.rbegin(); it != Fresh.rend(); ++it)
        if (S.Name(S.IndexOf(*it)) == c.Name()) {
            match = *it;
            Fresh.erase(std::next(it).base());
            break;
        }
    if (match != 0) {
        AddLog(QStringLiteral("Add1 ") + Id(match) + QStringLiteral("  ") + c.URL());
        Pairs.Add(E.Key, match, E.Hash, QString(), QString());
    } else if (Cats && c.Name() == None) {
        if (!HasNonePair()) {
            AddLog(QStringLiteral("Add2 ") + c.URL());
            Pairs.Add(E.Key, 0, E.Hash, QString(), QString());
        }
    } else if (Dir != sdFromVexa) {
        AddLog(QStringLiteral("Add3 ") + c.URL());
        Pairs.Add(E.Key, S.AddNew(c), E.Hash, QString(), QString());
    } else if (Del && Kind != TKind::Calendars) {
        AddLog(QStringLiteral("Delete3 ") + c.Name());
        DeleteCollection(c);
    }
}

// A paired collection: the changed side's name (and colour) goes to the other.
void TPass::PairedCollection(TRemote& E, TSyncInfo& P) {
    const TCDCollection& c = *E.Col;
    if (Cats && P.idLocalRecord() == 0) {
        if (E.Hash != P.Hash() && Dir != sdFromVexa && c.Name() != None) {
            AddLog(QStringLiteral("Add4 ") + c.URL());
            Pairs.Add(E.Key, S.AddNew(c), E.Hash, QString(), QString());
        }
        return;
    }
    const qsizetype li = S.IndexOf(P.idLocalRecord());
    if (li < 0 || !S.Exportable(li)) return;
    const bool remoteChanged = E.Hash != P.Hash();
    const bool localChanged = S.Changed(li).Value() > P.LastChanged.Value();
    if (!remoteChanged && !localChanged) return;
    if (Dir == sdFromVexa || (Dir == sd2Way && localChanged)) {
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
        // The server now holds the local name and colour: the pair takes
        // their hash and a fresh stamp, else the local side looks changed
        // in every later run and overwrites what the server changes next.
        P.SetHash(Kind == TKind::Calendars ? CollectionHash(S.Name(li), S.Color(li)) : CollectionNameHash(S.Name(li)));
        P.Changed = true;
    } else {
        AddLog(QStringLiteral("Rename2 ") + c.URL());
        S.Rename(li, c.Name());
        P.SetHash(E.Hash);
    }
}

bool TPass::Collections() {
    for (TRemote& e : Remote) {
        if (e.Gone) continue;
        const qsizetype at = Pairs.IndexOfSyncInfo(e.Key, false);
        if (at < 0) UnpairedCollection(e);
        else PairedCollection(e, *Pairs.Get(at));
        if (StatusCancelled()) return false;
    }
    return true;
}

// The containers no collection holds yet.
bool TPass::OnlyLocal() {
    for (const qint64 id : Fresh) {
        const qsizetype li = S.IndexOf(id);
        if (li < 0) continue;
        const QString name = S.Name(li);
        if (Dir != sdToVexa) {
            if (Cats && (IndexOfCollectionByName(Client, name) >= 0 || CountCategoryEvents(DB, qint32(id)) <= 0))
                continue;
            AddLog(QStringLiteral("Add5 ") + name);
            const int type = Kind == TKind::Categories ? 0 : Kind == TKind::Calendars ? 1 : 2;
            const TCDCollection made =
                Client.CreateCalendar(name, type, Kind == TKind::Calendars ? TColor(S.Color(li)) : clNone);
            Pairs.Add(CollectionKey(made.URL()), id, HashOf(Kind, made), QString(), QString());
        } else if (Del) {
            AddLog(QStringLiteral("Delete4 ") + name);
            if (Cats) TrashCategoryEvents(DB, int(id));
            S.Delete(id);
        }
        if (Kind == TKind::Calendars && StatusCancelled()) return false;
    }
    return true;
}

// After the commit: the "none" category's collection when its events need one, then the pairs.
void TPass::Store() {
    if (Cats && !HasNonePair() && CountCategoryEvents(DB, 0) > 0) {
        AddLog(QStringLiteral("Add None"));
        const TCDCollection made = Client.CreateCalendar(None, 0, clNone);
        Pairs.Add(CollectionKey(made.URL()), 0, CollectionNameHash(made.Name()), QString(), QString());
    }
    Pairs.Store(true, false);
    AddLog(QString::fromLatin1(PassNames[k]) + QStringLiteral(" OK"));
}

bool RunPass(TDB& DB, TCDCalendar& Client, const TThreadParam& Profile, TKind Kind, TSide& S) {
    static const char* const stores[] = {"CategoriesStore", "CalendarsStore", "ToDoListStore"};
    TPass pass{.DB = DB, .Client = Client, .Profile = Profile, .Kind = Kind, .S = S};
    pass.ReadBothSides();
    TWriteTransaction tr(DB);
    if (!pass.PairsGone() || !pass.Collections() || !pass.OnlyLocal()) return false;
    AddLog(QString::fromLatin1(stores[int(Kind)]));
    S.Store();
    tr.Commit();
    pass.Store();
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
