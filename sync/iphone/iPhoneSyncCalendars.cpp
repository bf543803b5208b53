// The phone's calendars against the program's categories or calendars, the
// containers the event step places events by; and the shared parts of the
// reconciliation (hashes, the snapshot, the table of kinds).
#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/SyncProfile.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "sync/iphone/iPSEvent.h"
#include "sync/iphone/iPhonePass_p.h"
#include "sync/iphone/iPhoneReconcile_p.h"

namespace iPhoneSync {

qint64 PhoneKey(const QString& ID) { return TextHash64(ID); }

qint32 Hash32(const QString& Text) { return qint32(quint32(quint64(TextHash64(Text)) & 0xFFFFFFFFu)); }

qint32 CalendarHash(const QString& Title, qint32 Color) { return Hash32(Title + QLatin1Char('|') + QString::number(Color)); }

qint32 CalendarHash(const TiPSCalendar& Calendar) { return CalendarHash(Calendar.Title(), Calendar.Color()); }

} // namespace iPhoneSync

namespace {

using namespace iPhoneSync;

constexpr int LangNoCategory = 899;
constexpr qint32 White = 0xFFFFFF;

bool CreateCalendars(TiPhoneSync& Run) { return Run.FThreadParam->Params().Values(QStringLiteral("CreateCal")) == u"1"; }

void CategoryToPhone(const TCategory& Category, TiPSCalendar& Calendar) {
    Calendar.SetTitle(Category.GetName());
    Calendar.SetColor(Category.Color());
    Calendar.Store(false);
}

void PhoneToCategory(const TiPSCalendar& Calendar, TCategory& Category) {
    Category.SetName(Calendar.Title());
    Category.SetColor(Calendar.Color());
}

// The categories of a run: the list's rows less those that left the run,
// and the row that stands for "no category" (id 0) behind the pairing of
// the phone calendar of the events without one; it is never listed.
struct TCategoryRun {
    explicit TCategoryRun(TCategoryList& AList) : List(AList) {}
    TCategoryList& List;
    std::vector<TCategory*> Items;
    TCategory None;
};

struct TCategoryStamps {
    TLoadedStamps Stamps;
    QSet<qint64> LeftOutIDs;
    bool LeftOut(qint64 ID) const { return LeftOutIDs.contains(ID); }
};

// The local side of the category pass: categories are rows of a table of
// their own, not program items.
struct TCategorySide {
    using TList = TCategoryRun;
    using TItem = TCategory;
    using TStamps = TCategoryStamps;
    static qint64 ID(const TItem& Item) { return Item.idCategory(); }
    static bool CanExport(const TItem&) { return true; }
    static TDateTime LastChanged(const TItem& Item) { return Item.LastChanged(); }
    static bool Modified(const TItem& Item) { return Item.Modified(); }
    static qsizetype Count(const TList& List) { return qsizetype(List.Items.size()); }
    static TItem* Get(const TList& List, qsizetype Index) { return List.Items[size_t(Index)]; }
    static TItem* Find(TList& List, qint64 ID) {
        if (ID == 0) return &List.None;
        for (TCategory* c : List.Items)
            if (c->idCategory() == ID) return c;
        return nullptr;
    }
    static TDB& DB(const TList& List) { return List.List.DB(); }
    static void Delete(TList& List, TItem& Item, bool InTransaction) {
        const qint32 id = Item.idCategory();
        Remove(List, Item);
        List.List.DeleteCategory(id, InTransaction);
    }
    static void Remove(TList& List, TItem& Item) { std::erase(List.Items, &Item); }
    static void Remove(TList& List, const QSet<const TItem*>& Items) {
        std::erase_if(List.Items, [&](const TCategory* c) { return Items.contains(c); });
    }
    // The rows that left the run are not stored: a category the user
    // edited meanwhile keeps the edit.
    static void Store(TList& List) {
        TWriteTransaction tr(List.List.DB());
        for (TCategory* c : List.Items)
            if (c->Modified()) c->Store(List.List.DB(), true);
        tr.Commit();
    }
    static void Keep(TStamps& Stamps, const TList& List) {
        for (const TCategory* c : List.Items)
            if (!c->Modified()) Stamps.Stamps.Keep(c->idCategory(), c->LastChanged());
    }
    static QSet<qint64> LeaveOutEdited(TStamps& Stamps, TList& List) {
        QList<qint64> asked;
        for (const TCategory* c : List.Items)
            if (c->Modified()) asked << c->idCategory();
        const QSet<qint64> edited = EditedOf(Stamps, List, asked);
        Stamps.LeftOutIDs.unite(edited);
        for (TCategory* c : List.Items)
            if (edited.contains(c->idCategory())) c->SetModified(false);
        std::erase_if(List.Items, [&](const TCategory* c) { return edited.contains(c->idCategory()); });
        return edited;
    }
    static QSet<qint64> EditedOf(const TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        return Stamps.Stamps.EditedSince(List.List.DB(), QStringLiteral("Categories"), QStringLiteral("idCategory"), IDs);
    }
    static void Reread(TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        for (const TCategory* c : List.Items)
            if (IDs.contains(c->idCategory())) Stamps.Stamps.Keep(c->idCategory(), c->LastChanged());
    }
    // Categories list no conflicts (the database wins both sides).
    static void ConflictTexts(TItem& Scratch, QString& Title, QString& Text) { Title = Text = Scratch.GetName(); }
    static void SetRecordItem(::TSyncItems&, TItem*) {}
    static TItem* RecordItem(const ::TSyncItems&, TItem* Origin) { return Origin; }
};

using TCalendarEntry = TPhoneEntry<TiPSCalendar>;
using TCategoryKind = Reconcile::TPassKind<TCalendarEntry, ::TSyncItems, TCategorySide>;

qint64 CalendarKey(const TiPSCalendar& c) { return c.ID().isEmpty() ? 0 : PhoneKey(c.ID()); }

// The phone calendars whose content may change.
void ListCalendars(TiPhoneServerExt& Server, std::vector<std::unique_ptr<TCalendarEntry>>& Remote) {
    ListPhoneRecords<TiPSCalendar>(
        Remote, [&] { return Server.CalendarsCount(); }, [&](qsizetype i) { return Server.GetCalendar(i); }, &CalendarKey,
        [](const TiPSCalendar& c) { return !c.ReadOnlyContent(); });
}

// Sent at once: an entry only when the phone stored and named it, so a
// refused calendar leaves no pairing and is offered again.
std::unique_ptr<TCalendarEntry> SentCalendar(TiPhoneSync& Run, TiPSCalendar& Calendar, const QString& What) {
    if (Calendar.Error() != 0 || Calendar.ID().isEmpty() || Calendar.Updated()) {
        AddLog(QStringLiteral("Not stored on the phone: ") + What);
        Run.LogOut(QStringLiteral("Not stored on the phone: ") + What);
        return nullptr;
    }
    auto entry = std::make_unique<TCalendarEntry>();
    entry->ID = CalendarKey(Calendar);
    entry->Record = &Calendar;
    return entry;
}

bool IsNoneCalendar(const TiPSCalendar& c) { return c.Title() == GetLangStr(LangNoCategory) && c.Color() == White; }

// The categories' own rules: pairing by name, the database's version when
// both changed, the calendar of "no category", and new calendars only for
// categories with events (when the profile creates them).
void SetCategoryRules(TCategoryKind& K, TiPhoneSync& Run, TCategoryRun& Local, TSyncInfoList& Rows) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    const auto noneRow = [&Rows] { return Rows.IndexOfSyncInfo(qint64(0), true) >= 0; };
    K.BuildRemote = [&server](TCategoryKind::TRemoteList& Remote) { ListCalendars(server, Remote); };
    K.Matches = [](TCategory& c, TCalendarEntry& r) { return c.GetName() == r.Record->Title(); };
    K.RemoteChangedTest = [](const TCalendarEntry& r, const TSyncInfo& Pair) { return CalendarHash(*r.Record) != Pair.Hash(); };
    K.Changed = [&Run, &Local, &Rows](TCategory& c, TCalendarEntry& r, const TSyncInfo&, bool RemoteChanged, bool LocalChanged) {
        if (&c == &Local.None) {
            // The calendar of "no category" renamed on the phone: a real
            // category beside the pairing of zero.
            if (RemoteChanged && Run.FDirection != sdFromVexa) {
                TCategory* made = Local.List.AddNew();
                PhoneToCategory(*r.Record, *made);
                Local.Items.push_back(made);
                Rows.Add(r.ID, made->idCategory(), CalendarHash(*r.Record), QString(), QString());
            }
            return Reconcile::TChange::None;
        }
        const bool up = Run.FDirection == sdFromVexa || (Run.FDirection == sd2Way && LocalChanged);
        return up ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
    };
    // The pairing keeps the phone calendar's hash as it agreed.
    K.PairEntry = [](TSyncInfo& Pair, TCategory&, TCalendarEntry& r) { Pair.SetHash(CalendarHash(*r.Record)); };
    K.ToLocal = [&Local](TCalendarEntry& r, TCategory& c, bool) {
        if (&c != &Local.None) PhoneToCategory(*r.Record, c);
    };
    K.ToRemote = [](TCategory& c, TCalendarEntry& r) { CategoryToPhone(c, *r.Record); };
    K.NewLocal = [](TCategoryRun& List) {
        TCategory* c = List.List.AddNew();
        List.Items.push_back(c);
        return c;
    };
    // The calendar of "no category" pairs with zero, once.
    K.NewLocalFor = [&Run, &Local, noneRow](TCategoryRun& List, TCalendarEntry& r) -> TCategory* {
        if (IsNoneCalendar(*r.Record) && !noneRow()) {
            Run.LogOut(QStringLiteral("Add none cal sync info"));
            return &Local.None;
        }
        TCategory* c = List.List.AddNew();
        List.Items.push_back(c);
        return c;
    };
    // Categories never delete a phone calendar.
    K.DeleteUnpairedRemote = false;
    K.DeleteRemote = [](TCalendarEntry& r) { r.Record->Delete(true); };
    // The events without a category get their calendar when the profile
    // creates calendars and there are such events.
    K.MoreNew = [&Run, &Local, noneRow](std::vector<TCategory*>& New) {
        if (!CreateCalendars(Run) || noneRow() || CountCategoryEvents(*Run.FDB, 0) <= 0) return;
        Run.LogOut(QStringLiteral("Add None category"));
        New.push_back(&Local.None);
    };
    K.MayDeleteLocal = [&Local](TCategory& c) { return &c != &Local.None; };
    K.CreateRemoteEntry = [&Run, &server, &Local](TCategory& c) -> std::unique_ptr<TCalendarEntry> {
        TiPSCalendar* r = nullptr;
        if (&c == &Local.None) {
            r = server.NewCalendar();
            r->SetTitle(GetLangStr(LangNoCategory));
            r->SetColor(White);
            r->Store(false);
            return SentCalendar(Run, *r, GetLangStr(LangNoCategory));
        }
        if (!CreateCalendars(Run) || CountCategoryEvents(*Run.FDB, c.idCategory()) <= 0) return nullptr;
        r = server.NewCalendar();
        CategoryToPhone(c, *r);
        return SentCalendar(Run, *r, QStringLiteral("category ") + QString::number(c.idCategory()));
    };
}

// The categories against the phone calendars, on the reconcile pass; a
// calendar goes to the phone at once (no batch of its own).
bool RunCategories(TiPhoneSync& Run, TSyncInfoList& CategSyncInfo) {
    TCategoryList categories(*Run.FDB);
    TCategoryRun local(categories);
    local.None.SetModified(false);
    TCategoryKind k;
    k.Name = QStringLiteral("CategoriesSync");
    k.CountText = QStringLiteral("CategoriesCount=");
    k.PairCountText = QStringLiteral("CategSyncInfoCount=");
    k.RemoteCountText = QStringLiteral("CalendarsCount=");
    k.NewCountText = QString();
    k.StoreText = QStringLiteral("CategoriesStore");
    k.KindKey = ikCategories;
    k.PairDevice = Run.FidDevice;
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [&Run](int) { return Run.Cancelled(); };
    // Subscription and shared categories never go to the phone.
    k.LoadLocal = [](TCategoryRun& List) {
        List.List.Load(CategoryTypeBit(ctCategory));
        List.Items.clear();
        for (qsizetype i = 0; i < List.List.Count(); ++i) List.Items.push_back(List.List.Get(i));
    };
    SetPhoneLines<TiPSCalendar>(k, Run, TPhoneLines(), [](const TiPSCalendar& c) { return c.ID(); });
    SetCategoryRules(k, Run, local, CategSyncInfo);
    Reconcile::TReconcileRun<TCalendarEntry, ::TSyncItems, TCategorySide> run(*Run.FThreadParam);
    if (run.Pass(std::move(k), local, CategSyncInfo).Run()) return true;
    CategSyncInfo.Clear();
    return false;
}

using TCalendarKind = Reconcile::TPassKind<TCalendarEntry>;

TCalendar& AsCalendar(TVexaItem& Item) { return static_cast<TCalendar&>(Item); }

// An immutable phone calendar is never renamed from here: its pairing
// stays as it is.
bool CalendarToPhone(TCalendar& Calendar, TiPSCalendar& Phone) {
    if (Phone.ReadOnlyCalendar()) return false;
    Phone.SetTitle(Calendar.GetName());
    Phone.SetColor(Calendar.Color());
    Phone.Store(false);
    return true;
}

// The program's calendars pair by name and keep the phone calendar's hash;
// a calendar changed on both sides takes the database's version. Written
// to the phone at once.
void SetCalendarRules(TCalendarKind& K, TiPhoneSync& Run) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    K.LoadLocal = [](TVexaItemList& List) { static_cast<TCalendarList&>(List).LoadAccount(1); };
    K.BuildRemote = [&server](TCalendarKind::TRemoteList& Remote) { ListCalendars(server, Remote); };
    K.Matches = [](TVexaItem& c, TCalendarEntry& r) { return AsCalendar(c).GetName() == r.Record->Title(); };
    K.RemoteChangedTest = [](const TCalendarEntry& r, const TSyncInfo& Pair) { return CalendarHash(*r.Record) != Pair.Hash(); };
    K.Changed = [&Run](TVexaItem&, TCalendarEntry&, const TSyncInfo&, bool, bool LocalChanged) {
        const bool up = Run.FDirection == sdFromVexa || (Run.FDirection == sd2Way && LocalChanged);
        return up ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
    };
    K.PairEntry = [](TSyncInfo& Pair, TVexaItem&, TCalendarEntry& r) { Pair.SetHash(CalendarHash(*r.Record)); };
    K.ToLocal = [](TCalendarEntry& r, TVexaItem& Local, bool) {
        TCalendar& c = AsCalendar(Local);
        c.SetName(r.Record->Title());
        c.SetColor(r.Record->Color());
        c.SetReadOnly(r.Record->ReadOnlyContent());
    };
    K.WriteRemote = [](TVexaItem& Local, TCalendarEntry& r) { return CalendarToPhone(AsCalendar(Local), *r.Record); };
    K.NewLocal = [](TVexaItemList& List) -> TVexaItem* { return static_cast<TCalendarList&>(List).AddNew(); };
    K.CreateRemoteEntry = [&Run, &server](TVexaItem& Local) -> std::unique_ptr<TCalendarEntry> {
        TiPSCalendar* r = server.NewCalendar();
        CalendarToPhone(AsCalendar(Local), *r);
        return SentCalendar(Run, *r, QStringLiteral("calendar ") + QString::number(Local.idItem()));
    };
    K.DeleteRemote = [](TCalendarEntry& r) { r.Record->Delete(true); };
    K.DeleteLocal = [](TVexaItem& Local) { Local.List().DeleteItem(&Local, false, true); };
}

bool RunCalendars(TiPhoneSync& Run, TSyncInfoList& SyncInfo) {
    TCalendarList calendars(*Run.FDB);
    TCalendarKind k;
    k.Name = QStringLiteral("CalendarsSync");
    k.CountText = QStringLiteral("CalendarsCount=");
    k.PairCountText = QStringLiteral("SyncInfoCount=");
    k.RemoteCountText = QStringLiteral("CalendarsCount=");
    k.NewCountText = QString();
    k.StoreText = QStringLiteral("CalendarsStore");
    k.KindKey = ikCalendars;
    k.PairDevice = Run.FidDevice;
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [&Run](int) { return Run.Cancelled(); };
    TPhoneLines lines;
    lines.LocalDeleted = QStringLiteral("CalendarDelete1 ");
    lines.RemoteDeleted = QStringLiteral("GCalendarDelete1 ");
    lines.NewDeleted = QStringLiteral("CalendarDelete1 ");
    SetPhoneLines<TiPSCalendar>(k, Run, lines, [](const TiPSCalendar& c) { return c.ID(); });
    SetCalendarRules(k, Run);
    Reconcile::TReconcileRun<TCalendarEntry, ::TSyncItems> run(*Run.FThreadParam);
    if (run.Pass(std::move(k), calendars, SyncInfo).Run()) return true;
    SyncInfo.Clear();
    return false;
}

} // namespace

void InstallIPhoneReconciliation() {
    TiPhoneReconciliation& r = iPhoneReconciliation();
    r.RunCategories = &RunCategories;
    r.RunCalendars = &RunCalendars;
    InstallIPhoneContactReconciliation();
    InstallIPhonePasswordReconciliation();
    InstallIPhoneToDoReconciliation();
    InstallIPhoneEventReconciliation();
}
