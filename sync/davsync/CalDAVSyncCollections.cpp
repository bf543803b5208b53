#include "sync/davsync/CalDAVSyncCollections.h"

#include "core/db/DB.h"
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
#include "sync/dav/CDCalendar.h"
#include "sync/dav/IdWebDAV.h"
#include "sync/davsync/CalDAVSyncCommon.h"
#include "sync/davsync/TableRowSide.h"
#include "sync/framework/ReconcilePass.h"

#include <algorithm>
#include <memory>
#include <type_traits>

namespace CalDAVSync {

namespace {

enum class TKind { Categories, Calendars, ToDoLists };

// A listed collection as the pass sees it: its key (the last step of its
// address), its name and colour as listed and their content hash, which
// tells whether the server side changed since the pairing.
struct TCollectionEntry {
    qint64 ID = 0;
    qint32 Hash = 0;
    QString URL;
    QString Name;
    qint32 Color = 0;
};

qint32 HashOf(TKind Kind, const TCDCollection& C) {
    return Kind == TKind::Calendars ? CollectionHash(C) : CollectionNameHash(C.Name());
}

std::unique_ptr<TCollectionEntry> EntryOf(TKind Kind, const TCDCollection& C) {
    auto e = std::make_unique<TCollectionEntry>();
    e->ID = CollectionKey(C.URL());
    e->Hash = HashOf(Kind, C);
    e->URL = C.URL();
    e->Name = C.Name();
    e->Color = qint32(C.CalendarColor());
    return e;
}

// A request the server refused for one collection only (a 4xx other than
// 401): logged and named in the run's report, the run goes on.
void Refused(const QString& Name, const EWebDAVError& E) {
    const QString message = QString::fromUtf8(E.what()).trimmed();
    AddLog(QStringLiteral("Refused: ") + message + QStringLiteral("  ") + Name);
    RefusedItems() << Format(GetLangStr(5807), {Name, message});
}

bool TakesPart(TKind Kind, const TCDCollection& C) {
    return Kind == TKind::ToDoLists ? C.SupportVTODO() && !C.SupportVEVENT() : C.SupportVEVENT();
}

// The categories of a pass, and the stand-in of the events without a
// category: the collection of those pairs with local id 0, and that pair
// must find a local side, else the pass takes it for deleted here.
struct TCategoryRows {
    TCategoryList& List;
    TCategory None{nullptr};
    explicit TCategoryRows(TCategoryList& L) : List(L) {
        None.SetLastChanged(TDateTime());
        None.SetModified(false);
    }
    TDB& DB() const { return List.DB(); }
};

struct TCategoryRowOps {
    static qint64 ID(const TCategory& C) { return C.idCategory(); }
    static TCategory* Find(TCategoryRows& L, qint64 ID) {
        return ID == 0 ? &L.None : L.List.FindCategory(qint32(ID));
    }
    static void DeleteRow(TCategoryRows& L, qint64 ID, bool InTransaction) {
        L.List.DeleteCategory(qint32(ID), InTransaction);
    }
    static void StoreRow(TCategoryRows& L, TCategory& C) { C.Store(L.DB(), true); }
    static QString Title(const TCategory& C) { return C.GetName(); }
    static QString Table() { return QStringLiteral("Categories"); }
    static QString IDColumn() { return QStringLiteral("idCategory"); }
};

using TCategorySide = CloudSync::TRowSide<TCategoryRows, TCategory, TCategoryRowOps>;

// One container pass on the reconcile engine. The server is written at
// once (a collection made, renamed, recoloured or deleted), so the pairs
// go into the store of the containers they pair.
template <class TSide, class TTyped, class TContainer> struct TCollectionsPass {
    using TKindOf = Reconcile::TPassKind<TCollectionEntry, ::TSyncItems, TSide>;
    using TItem = typename TSide::TItem;
    using TList = typename TSide::TList;
    static constexpr bool Cats = std::is_same_v<TContainer, TCategory>;

    TDB& DB;
    TCDCalendar& Client;
    TThreadParam& Profile;
    const TKind Kind;
    TTyped& Typed;
    TList& Local;
    TSyncInfoList& Pairs;
    const TSyncDirection Dir = Profile.Direction();
    const QString None = GetLangStr(899);
    // Just before the containers were read: a pair written takes the later
    // of it and its container's stamp, so an edit made meanwhile is seen as
    // one next run.
    TDateTime LoadTime{};

    static TContainer& Of(TItem& Item) {
        if constexpr (std::is_same_v<TItem, TContainer>) return Item;
        else return static_cast<TContainer&>(Item);
    }
    static bool IsNone(const TItem& Item) { return Cats && TSide::ID(Item) == 0; }
    QString NameOf(TItem& Item) const { return Of(Item).GetName(); }
    qint32 ColorOf(TItem& Item) const {
        if constexpr (std::is_same_v<TContainer, TCalendar>) return Of(Item).Color();
        else return qint32(clNone);
    }
    qint32 HashOf(TItem& Item) const {
        return Kind == TKind::Calendars ? CollectionHash(NameOf(Item), ColorOf(Item)) : CollectionNameHash(NameOf(Item));
    }
    void Select(const QString& URL) { Client.SetBaseURL(URL); }
    TItem* Find(qint64 ID) { return TSide::Find(Local, ID); }

    void Load();
    void BuildRemote(typename TKindOf::TRemoteList& Remote);
    void Listed();
    void Pruned();
    bool RemoteCanExport(const TCollectionEntry& Entry);
    QString Action(Reconcile::TAction Action, qint64 LocalID, const TCollectionEntry* Remote);
    TItem* NewContainer(const TCollectionEntry& Entry);
    void FromNone(TCollectionEntry& Entry);
    bool Rename(TItem& Local, TCollectionEntry& Entry);
    std::unique_ptr<TCollectionEntry> Create(TItem& Local);
    std::unique_ptr<TCollectionEntry> Make(const QString& Name, TColor Color);
    bool DeleteCollection(const TCollectionEntry& Entry);
    void DeleteContainer(TItem& Local);
    void Store();
    TKindOf Describe();
};

// The lists are read again here, as their caller read them: what the
// pass compares is then as of its own start.
template <class TSide, class TTyped, class TContainer> void TCollectionsPass<TSide, TTyped, TContainer>::Load() {
    LoadTime = TDateTime::Now();
    if constexpr (Cats) {
        Typed.Load(CategoryTypeBit(ctCategory));
        Local.Items.clear();
        for (qsizetype i = 0; i < Typed.Count(); ++i) Local.Items.push_back(Typed.Get(i));
    } else {
        Typed.LoadAccount(Typed.DefaultidAccount());
    }
}

template <class TSide, class TTyped, class TContainer>
void TCollectionsPass<TSide, TTyped, TContainer>::BuildRemote(typename TKindOf::TRemoteList& Remote) {
    for (const auto& c : Client.Calendars())
        if (TakesPart(Kind, *c)) Remote.push_back(EntryOf(Kind, *c));
}

// After the counts: an iCloud to-do collection the service marks as not
// to be used ends the pass before any change.
template <class TSide, class TTyped, class TContainer> void TCollectionsPass<TSide, TTyped, TContainer>::Listed() {
    if (Kind == TKind::ToDoLists && Client.IsiCloud())
        for (const auto& c : Client.Calendars())
            if (TakesPart(Kind, *c) && c->Name().contains(QStringLiteral("\u26A0\uFE0F")))
                throw EVexaError(Format(GetLangStr(4299), {c->Name()}));
}

// After the pairs are pruned: without a pair of its own, the no-category
// stand-in waits for a collection of its name like a new category, placed
// first so that a category of that name is matched before it.
template <class TSide, class TTyped, class TContainer> void TCollectionsPass<TSide, TTyped, TContainer>::Pruned() {
    if constexpr (Cats) {
        std::erase(Local.Items, &Local.List.None);
        Local.Items.insert(Local.Items.begin(), &Local.List.None);
    }
}

// A second no-category collection stays unpaired and untouched, unless a
// new category of that name takes it.
template <class TSide, class TTyped, class TContainer>
bool TCollectionsPass<TSide, TTyped, TContainer>::RemoteCanExport(const TCollectionEntry& Entry) {
    if constexpr (Cats) {
        if (Entry.Name != None || Pairs.IndexOfSyncInfo(Entry.ID, false) >= 0) return true;
        if (Pairs.IndexOfSyncInfo(0, true) < 0) return true;
        return std::any_of(Local.Items.begin(), Local.Items.end(), [&](TItem* C) {
            return !IsNone(*C) && NameOf(*C) == Entry.Name && Pairs.IndexOfSyncInfo(TSide::ID(*C), true) < 0;
        });
    } else {
        return true;
    }
}

template <class TSide, class TTyped, class TContainer>
QString TCollectionsPass<TSide, TTyped, TContainer>::Action(Reconcile::TAction Action, qint64 LocalID,
                                                            const TCollectionEntry* Remote) {
    using A = Reconcile::TAction;
    const QString url = Remote ? Remote->URL : QString();
    const QString name = Remote ? Remote->Name : QString();
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("Delete1 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("Delete2 ") + name;
    case A::UnpairedDeleted: return QStringLiteral("Delete3 ") + name;
    case A::Matched:
        if (Cats && LocalID == 0) return QStringLiteral("Add2 ") + url;
        return QStringLiteral("Add1 %1  ").arg(LocalID) + url;
    case A::NewLocal:
        if (Cats && LocalID == 0) return QStringLiteral("Add2 ") + url;
        return QStringLiteral("Add3 ") + url;
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal: return QStringLiteral("Rename2 ") + url;
    case A::NewDeleted: {
        TItem* c = Find(LocalID);
        return QStringLiteral("Delete4 ") + (c ? NameOf(*c) : QString());
    }
    default: return QString();
    }
}

// A container for a collection no container of its name was waiting for.
template <class TSide, class TTyped, class TContainer>
typename TSide::TItem* TCollectionsPass<TSide, TTyped, TContainer>::NewContainer(const TCollectionEntry& Entry) {
    if constexpr (Cats) {
        // A category of that name the run left out takes it.
        TCategory* c = Find(Typed.FindCategory(Entry.Name, true));
        if (c && !IsNone(*c) && std::find(Local.Items.begin(), Local.Items.end(), c) == Local.Items.end())
            Local.Items.push_back(c);
        return c;
    } else if constexpr (std::is_same_v<TContainer, TCalendar>) {
        TCalendar* c = Typed.AddNew();
        c->SetName(Entry.Name);
        c->SetidAccount(Profile.idThreadParam());
        c->SetColor(Entry.Color);
        return c;
    } else {
        TTreeInfo* t = Typed.AddNew();
        t->SetName(Entry.Name);
        return t;
    }
}

// The no-category collection renamed on the server: a category of its new
// name with a pair of its own; the pair with local id 0 stays as it was.
template <class TSide, class TTyped, class TContainer>
void TCollectionsPass<TSide, TTyped, TContainer>::FromNone(TCollectionEntry& Entry) {
    if constexpr (Cats) {
        AddLog(QStringLiteral("Add4 ") + Entry.URL);
        TCategory* c = NewContainer(Entry);
        const qsizetype row = Pairs.Add(Entry.ID, c ? c->idCategory() : 0, Entry.Hash, QString(), QString());
        Pairs.Get(row)->SetStoreStamp(std::max(c ? c->LastChanged() : TDateTime(), LoadTime));
    }
}

// The container's name (and a calendar's colour) go to its collection:
// only what differs is sent. The pair takes the state sent, else the local
// side looks changed in every later run and overwrites what the server
// changes next.
template <class TSide, class TTyped, class TContainer>
bool TCollectionsPass<TSide, TTyped, TContainer>::Rename(TItem& Container, TCollectionEntry& Entry) {
    const QString name = NameOf(Container);
    if (name != Entry.Name) {
        AddLog(QStringLiteral("Rename1 ") + Entry.URL);
        Select(Entry.URL);
        Client.RenameCalendar(name);
    }
    if (Kind == TKind::Calendars && ColorOf(Container) != Entry.Color) {
        AddLog(QStringLiteral("ChangeColor1 ") + Entry.URL);
        Select(Entry.URL);
        Client.ChangeCalendarColor(TColor(ColorOf(Container)));
        Entry.Color = ColorOf(Container);
    }
    Entry.Name = name;
    Entry.Hash = HashOf(Container);
    return true;
}

// A container no collection holds yet; a category only when it has events
// and no collection of its name is listed.
template <class TSide, class TTyped, class TContainer>
std::unique_ptr<TCollectionEntry> TCollectionsPass<TSide, TTyped, TContainer>::Create(TItem& Container) {
    const QString name = NameOf(Container);
    if (Cats && (IndexOfCollectionByName(Client, name) >= 0 || CountCategoryEvents(DB, qint32(TSide::ID(Container))) <= 0))
        return nullptr;
    AddLog(QStringLiteral("Add5 ") + name);
    return Make(name, Kind == TKind::Calendars ? TColor(ColorOf(Container)) : clNone);
}

// A new collection of the pass's kind; null when the server refused it.
template <class TSide, class TTyped, class TContainer>
std::unique_ptr<TCollectionEntry> TCollectionsPass<TSide, TTyped, TContainer>::Make(const QString& Name, TColor Color) {
    const int type = Kind == TKind::Categories ? 0 : Kind == TKind::Calendars ? 1 : 2;
    const size_t listed = Client.Calendars().size();
    try {
        return EntryOf(Kind, Client.CreateCalendar(Name, type, Color));
    } catch (const EWebDAVError& e) {
        // A refusal concerns this container only: it is named in the run's
        // report and the pass goes on with the others.
        if (!ItemRefusal(e.Status())) throw;
        Refused(Name, e);
        // Made, but its name or colour was refused afterwards: it is taken
        // away again (a collection without a name is never listed, and its
        // pair would take the container for deleted there). Either way no
        // pair: the next run asks again.
        if (Client.Calendars().size() > listed) {
            const QString made = Client.Calendars().back()->URL();
            try {
                Select(made);
                Client.DeleteCalendar();
            } catch (const EWebDAVError& d) {
                AddLog(QStringLiteral("Delete5 ") + made + QStringLiteral("  ") + QString::fromUtf8(d.what()).trimmed());
            }
        }
        return nullptr;
    }
}

// False when the server refused the deletion (named in the run's report).
template <class TSide, class TTyped, class TContainer>
bool TCollectionsPass<TSide, TTyped, TContainer>::DeleteCollection(const TCollectionEntry& Entry) {
    try {
        Select(Entry.URL);
        Client.DeleteCalendar();
        return true;
    } catch (const EWebDAVError& e) {
        if (!ItemRefusal(e.Status())) throw;
        Refused(Entry.Name, e);
        return false;
    }
}

// A category's events go to the trash with it; the no-category stand-in
// takes the events without a category.
template <class TSide, class TTyped, class TContainer>
void TCollectionsPass<TSide, TTyped, TContainer>::DeleteContainer(TItem& Container) {
    if constexpr (Cats) {
        const qint32 id = qint32(TSide::ID(Container));
        TrashCategoryEvents(DB, id);
        if (id != 0) Typed.DeleteCategory(id, true);
    }
}

// The containers, then the no-category collection when its events need
// one, its pair stored with the categories.
template <class TSide, class TTyped, class TContainer> void TCollectionsPass<TSide, TTyped, TContainer>::Store() {
    if constexpr (Cats) {
        TSide::Store(Local);
        if (Pairs.IndexOfSyncInfo(0, true) >= 0 || CountCategoryEvents(DB, 0) <= 0) return;
        AddLog(QStringLiteral("Add None"));
        const std::unique_ptr<TCollectionEntry> made = Make(None, clNone);
        if (!made) return;
        const qsizetype row = Pairs.Add(made->ID, 0, made->Hash, QString(), QString());
        Pairs.Get(row)->SetStoreStamp(LoadTime);
    } else {
        Typed.Store(true);
    }
}

template <class TSide, class TTyped, class TContainer>
typename TCollectionsPass<TSide, TTyped, TContainer>::TKindOf TCollectionsPass<TSide, TTyped, TContainer>::Describe() {
    static const char* const names[] = {"CategoriesSync", "Sync Calendars", "Sync ToDoLists"};
    static const char* const counts[] = {"CategoriesCount=", "CalendarsCount=", "ToDoListsCount="};
    static const char* const stores[] = {"CategoriesStore", "CalendarsStore", "ToDoListStore"};
    static const char* const edited[] = {"CategoriesEditedMeanwhile", "CalendarsEditedMeanwhile",
                                         "ToDoListsEditedMeanwhile"};
    static const qint32 keys[] = {-2, -4, -3};
    const int k = int(Kind);
    TKindOf p;
    p.Name = QString::fromLatin1(names[k]);
    p.CountText = QString::fromLatin1(counts[k]);
    p.PairCountText = Cats ? QStringLiteral("CategSyncInfoCount=") : QStringLiteral("SyncInfoCount=");
    p.RemoteCountText = QStringLiteral("ItemInfoCount=");
    p.NewCountText.clear();
    p.PushCountText = QString();
    p.StoreText = QString::fromLatin1(stores[k]);
    p.EditedText = QString::fromLatin1(edited[k]);
    p.KindKey = keys[k];
    p.PairDevice = Profile.idThreadParam();
    p.OneTransaction = true;
    // Both sides changed: the program's name wins, no conflict is asked.
    p.LocalWins = true;
    // From the program an unpaired collection of events is left alone (the
    // account may keep others); one of categories or to-dos is deleted.
    p.DeleteUnpairedRemote = Kind != TKind::Calendars;
    p.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TCollectionEntry* Remote, qint64) {
        return Action(A, LocalID, Remote);
    };
    p.LoadLocal = [this](TList&) { Load(); };
    p.BuildRemote = [this](typename TKindOf::TRemoteList& Remote) { BuildRemote(Remote); };
    p.AfterStep = [this](int Step) {
        if (Step == 2) Listed();
        if (Step == 3) Pruned();
    };
    p.RemoteCanExport = [this](const TCollectionEntry& Entry) { return RemoteCanExport(Entry); };
    p.Matches = [this](TItem& L, TCollectionEntry& Remote) {
        return IsNone(L) ? Remote.Name == None : NameOf(L) == Remote.Name;
    };
    p.RemoteChangedTest = [](const TCollectionEntry& Remote, const TSyncInfo& Pair) {
        return Remote.Hash != Pair.Hash();
    };
    p.Changed = [this](TItem& L, TCollectionEntry& Remote, const TSyncInfo&, bool RemoteChanged, bool) {
        if (!IsNone(L)) return Reconcile::TChange::Default;
        if (RemoteChanged && Dir != sdFromVexa && Remote.Name != None) FromNone(Remote);
        return Reconcile::TChange::None;
    };
    // Only the name comes from the server: a calendar's colour is the program's.
    p.ToLocal = [this](TCollectionEntry& Remote, TItem& L, bool) {
        if (!IsNone(L)) Of(L).SetName(Remote.Name);
    };
    p.WriteRemote = [this](TItem& L, TCollectionEntry& Remote) { return Rename(L, Remote); };
    p.NewLocalFor = [this](TList&, TCollectionEntry& Remote) { return NewContainer(Remote); };
    // The no-category collection is made after the store, when events need it.
    p.MoreNew = [](std::vector<TItem*>& New) { std::erase_if(New, [](TItem* C) { return IsNone(*C); }); };
    p.CreateRemoteEntry = [this](TItem& L) { return Create(L); };
    // Deleted here: the collection goes at once; a deletion the server
    // refuses keeps the pair (asked again next run), the pass goes on.
    p.LocalGone = [this](const TSyncInfo&, TCollectionEntry& Remote) {
        using G = Reconcile::TLocalGone;
        if (Dir == sdToVexa || !Profile.DeleteItems() || !RemoteCanExport(Remote)) return G::Default;
        AddLog(QStringLiteral("Delete2 ") + Remote.Name);
        return DeleteCollection(Remote) ? G::DropPair : G::ForgetPair;
    };
    p.DeleteRemote = [this](TCollectionEntry& Remote) { DeleteCollection(Remote); };
    if constexpr (Cats) p.DeleteLocal = [this](TItem& L) { DeleteContainer(L); };
    p.PairWritten = [this](TSyncInfo& Pair, TItem& L) {
        Pair.SetStoreStamp(std::max(TSide::LastChanged(L), LoadTime));
    };
    p.PairEntry = [](TSyncInfo& Pair, TItem&, TCollectionEntry& Remote) { Pair.SetHash(Remote.Hash); };
    p.StoreLocal = [this](TList&) { Store(); };
    return p;
}

template <class TSide, class TTyped, class TContainer>
bool RunPass(TDB& DB, TCDCalendar& Client, TThreadParam& Profile, TKind Kind, TTyped& Typed,
             typename TSide::TList& Local) {
    TSyncInfoList pairs(DB, Profile.SyncType());
    TCollectionsPass<TSide, TTyped, TContainer> pass{
        .DB = DB, .Client = Client, .Profile = Profile, .Kind = Kind, .Typed = Typed, .Local = Local, .Pairs = pairs};
    Reconcile::TReconcileRun<TCollectionEntry, ::TSyncItems, TSide> run(Profile);
    return run.Pass(pass.Describe(), Local, pairs).Run();
}

} // namespace

bool SyncCategoryCollections(TDB& DB, TCDCalendar& Client, TCategoryList& Categories, TThreadParam& Profile) {
    TCategoryRows rows(Categories);
    TCategorySide::TList local{rows, {}};
    return RunPass<TCategorySide, TCategoryList, TCategory>(DB, Client, Profile, TKind::Categories, Categories,
                                                           local);
}

bool SyncCalendarCollections(TDB& DB, TCDCalendar& Client, TCalendarList& Calendars, TThreadParam& Profile) {
    return RunPass<Reconcile::TVexaSide, TCalendarList, TCalendar>(DB, Client, Profile, TKind::Calendars, Calendars,
                                                                   Calendars);
}

bool SyncToDoListCollections(TDB& DB, TCDCalendar& Client, TToDoListInfoList& ToDoLists, TThreadParam& Profile) {
    return RunPass<Reconcile::TVexaSide, TToDoListInfoList, TTreeInfo>(DB, Client, Profile, TKind::ToDoLists,
                                                                       ToDoLists, ToDoLists);
}

} // namespace CalDAVSync
