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
#include "sync/iphone/iPhoneReconcile_p.h"

namespace iPhoneSync {

qint64 PhoneKey(const QString& ID) { return TextHash64(ID); }

qint32 Hash32(const QString& Text) { return qint32(quint32(quint64(TextHash64(Text)) & 0xFFFFFFFFu)); }

qint32 CalendarHash(const QString& Title, qint32 Color) { return Hash32(Title + QLatin1Char('|') + QString::number(Color)); }

qint32 CalendarHash(const TiPSCalendar& Calendar) { return CalendarHash(Calendar.Title(), Calendar.Color()); }

qsizetype TiPhoneItemInfoList::Add(qint64 Key, qint64 Hash, void* Record) {
    auto info = std::make_unique<TiPhoneItemInfo>();
    info->Key = Key;
    info->Hash = Hash;
    info->Record = Record;
    const qsizetype i = TMemList<TiPhoneItemInfo>::Add(std::move(info));
    FByKey[Key].append(i);
    return i;
}

qsizetype TiPhoneItemInfoList::IndexOf(qint64 Key) const {
    const auto it = FByKey.constFind(Key);
    if (it == FByKey.constEnd()) return -1;
    for (qsizetype k = it->size() - 1; k >= 0; --k)
        if (!(*this)[it->at(k)]->Settled) return it->at(k);
    return -1;
}

} // namespace iPhoneSync

namespace {

using namespace iPhoneSync;

constexpr int LangNoCategory = 899;
constexpr qint32 White = 0xFFFFFF;

bool CreateCalendars(TiPhoneSync& Run) { return Run.FThreadParam->Params().Values(QStringLiteral("CreateCal")) == u"1"; }

// The phone calendars of a step's snapshot: those whose content may change.
template <class TItem> void PhoneCalendars(TKindHooks<TItem, TiPSCalendar>& H, TiPhoneServerExt& Server) {
    H.RecordCount = [&Server] { return Server.CalendarsCount(); };
    H.Record = [&Server](qsizetype i) { return Server.GetCalendar(i); };
    H.Filter = [](const TiPSCalendar& c) { return !c.ReadOnlyContent(); };
    H.Key = [](const TiPSCalendar& c) { return PhoneKey(c.ID()); };
    H.Hash = [](const TiPSCalendar& c) { return CalendarHash(c); };
    H.PhoneID = [](const TiPSCalendar& c) { return c.ID(); };
    H.Confirmed = [](const TiPSCalendar& c) { return c.Error() == 0 && !c.ID().isEmpty() && !c.Updated(); };
    H.NewRecord = [&Server] { return Server.NewCalendar(); };
    H.DeleteRecord = [](TiPSCalendar& c) { c.Delete(true); };
    H.HashKind = true;
    H.SendAtOnce = true;
}

void CategoryToPhone(const TCategory& Category, TiPSCalendar& Calendar) {
    Calendar.SetTitle(Category.GetName());
    Calendar.SetColor(Category.Color());
    Calendar.Store(false);
}

void PhoneToCategory(const TiPSCalendar& Calendar, TCategory& Category) {
    Category.SetName(Calendar.Title());
    Category.SetColor(Calendar.Color());
}

void AutoSyncCategories(TiPhoneSync& Run, TSyncInfoList& CategSyncInfo) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    TCategoryList categories(*Run.FDB);
    TKindHooks<TCategory, TiPSCalendar> h;
    TKindStep<TCategory, TiPSCalendar> step(Run, CategSyncInfo, h);
    h.idDatabase = ikCategories;
    h.StartLine = QStringLiteral("CategoriesSync");
    h.ItemsCountLabel = QStringLiteral("CategoriesCount=");
    h.RowsCountLabel = QStringLiteral("CategSyncInfoCount=");
    h.PhoneCountLabel = QStringLiteral("CalendarsCount=");
    h.StoreLine = QStringLiteral("CategoriesStore");
    h.EndLine = QStringLiteral("CategoriesSync OK");
    PhoneCalendars(h, server);
    // Subscription and shared categories never go to the phone.
    h.Load = [&] { categories.Load(CategoryTypeBit(ctCategory)); };
    h.ItemCount = [&] { return categories.Count(); };
    h.Item = [&](qsizetype i) { return categories.Get(i); };
    h.LocalID = [](const TCategory& c) { return qint64(c.idCategory()); };
    h.ItemChanged = [](const TCategory& c) { return c.LastChanged(); };
    h.Match = [](const TiPSCalendar& r, const TCategory& c) { return c.GetName() == r.Title(); };
    h.ToPhone = [](TCategory& c, TiPSCalendar& r) {
        CategoryToPhone(c, r);
        return true;
    };
    h.FromPhone = [](TiPSCalendar& r, TCategory& c) { PhoneToCategory(r, c); };
    h.AddItem = [&] { return categories.AddNew(); };
    h.DeleteItem = [&](TCategory& c) { categories.DeleteCategory(c.idCategory(), true); };
    h.Listed = [&](qint64 ID, const TCategory*) { return categories.IndexOfCategory(qint32(ID)) >= 0; };
    h.Store = [&] { categories.Store(true); };
    h.StoredStamps = [&] {
        QHash<qint64, TDateTime> out;
        TSQL& q = *Run.FDB->ExecReadSQL(QStringLiteral("select idCategory,LastChanged from Categories"));
        for (; !q.Eof(); q.Next()) out.insert(q.Fields(0).AsInt64(), q.Fields(1).AsDateTime());
        q.Close();
        return out;
    };
    // The row of local identifier 0 pairs a calendar with the events
    // without a category; no category stands behind it.
    h.KeepRow = [](const TSyncInfo& Row) { return Row.idLocalRecord() == 0; };
    const auto noneRow = [&] { return CategSyncInfo.IndexOfSyncInfo(qint64(0), true) >= 0; };
    h.Unmatched = [&](TiPSCalendar& r, const TiPhoneItemInfo& Info) {
        if (r.Title() == GetLangStr(LangNoCategory) && r.Color() == White && !noneRow()) {
            Run.LogOut(QStringLiteral("Add none cal sync info"));
            CategSyncInfo.Add(Info.Key, 0, qint32(Info.Hash), QString(), QString());
            return true;
        }
        // Categories never delete a phone calendar.
        return Run.FDirection == sdFromVexa;
    };
    h.Paired = [&](TiPSCalendar& r, TSyncInfo& Row, const TiPhoneItemInfo& Info) {
        if (Row.idLocalRecord() != 0) return false;
        if (qint32(Info.Hash) != Row.Hash() && Run.FDirection != sdFromVexa) {
            TCategory* c = categories.AddNew();
            PhoneToCategory(r, *c);
            CategSyncInfo.Add(Info.Key, c->idCategory(), qint32(Info.Hash), QString(), QString());
        }
        return true;
    };
    h.ThirdPass = [&](std::vector<TCategory*>& NewItems) {
        const bool create = CreateCalendars(Run);
        for (TCategory* c : NewItems) {
            const qint32 id = c->idCategory();
            if (Run.FDirection != sdToVexa) {
                if (!create || CountCategoryEvents(*Run.FDB, id) <= 0) continue;
                TiPSCalendar* r = server.NewCalendar();
                CategoryToPhone(*c, *r);
                step.PairSentRecord(*r, id, CalendarHash(*r), QStringLiteral("category ") + QString::number(id));
            } else if (Run.FDeleteItems) {
                categories.DeleteCategory(id, true);
            }
        }
    };
    h.AfterThirdPass = [&] {
        if (!CreateCalendars(Run) || noneRow() || CountCategoryEvents(*Run.FDB, 0) <= 0) return;
        Run.LogOut(QStringLiteral("Add None category"));
        TiPSCalendar* r = server.NewCalendar();
        r->SetTitle(GetLangStr(LangNoCategory));
        r->SetColor(White);
        r->Store(false);
        step.PairSentRecord(*r, 0, CalendarHash(*r), GetLangStr(LangNoCategory));
    };
    if (!step.Execute()) CategSyncInfo.Clear();
}

void AutoSyncCalendars(TiPhoneSync& Run, TSyncInfoList& SyncInfo) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    TCalendarList calendars(*Run.FDB);
    TKindHooks<TCalendar, TiPSCalendar> h;
    TKindStep<TCalendar, TiPSCalendar> step(Run, SyncInfo, h);
    h.idDatabase = ikCalendars;
    h.StampItemType = itCalendar;
    h.StartLine = QStringLiteral("CalendarsSync");
    h.ItemsCountLabel = QStringLiteral("CalendarsCount=");
    h.RowsCountLabel = QStringLiteral("SyncInfoCount=");
    h.PhoneCountLabel = QStringLiteral("CalendarsCount=");
    h.StoreLine = QStringLiteral("CalendarsStore");
    h.EndLine = QStringLiteral("CalendarsSync OK");
    h.Delete1Label = QStringLiteral("CalendarDelete1 ");
    h.Delete2Label = QStringLiteral("GCalendarDelete1 ");
    PhoneCalendars(h, server);
    h.Load = [&] { calendars.LoadAccount(1); };
    h.ItemCount = [&] { return calendars.Count(); };
    h.Item = [&](qsizetype i) { return calendars.Get(i); };
    h.LocalID = [](const TCalendar& c) { return c.idItem(); };
    h.ItemChanged = [](const TCalendar& c) { return c.LastChanged(); };
    h.Match = [](const TiPSCalendar& r, const TCalendar& c) { return c.GetName() == r.Title(); };
    // An immutable phone calendar is never renamed from here.
    h.ToPhone = [](TCalendar& c, TiPSCalendar& r) {
        if (r.ReadOnlyCalendar()) return false;
        r.SetTitle(c.GetName());
        r.SetColor(c.Color());
        r.Store(false);
        return true;
    };
    h.FromPhone = [](TiPSCalendar& r, TCalendar& c) {
        c.SetName(r.Title());
        c.SetColor(r.Color());
        c.SetReadOnly(r.ReadOnlyContent());
    };
    h.AddItem = [&] { return calendars.AddNew(); };
    h.DeleteItem = [&](TCalendar& c) { calendars.DeleteItem(&c, false, true); };
    h.Listed = [&](qint64, const TCalendar* c) { return calendars.IndexOf(c) >= 0; };
    h.Store = [&] { calendars.Store(true); };
    h.AfterThirdPass = [] {};
    h.NewItemsLabel = QStringLiteral("NewItems.Count ");
    h.NewItemsInThreadLog = true;
    h.ThirdPass = [&](std::vector<TCalendar*>& NewItems) {
        for (TCalendar* c : NewItems) {
            const qint64 id = c->idItem();
            if (Run.FDirection != sdToVexa) {
                TiPSCalendar* r = server.NewCalendar();
                h.ToPhone(*c, *r);
                step.PairSentRecord(*r, id, CalendarHash(*r), QStringLiteral("calendar ") + QString::number(id));
            } else if (Run.FDeleteItems) {
                AddLog(QStringLiteral("CalendarDelete1 ") + QString::number(id));
                calendars.DeleteItem(c, false, true);
            }
        }
    };
    if (!step.Execute()) SyncInfo.Clear();
}

} // namespace

void InstallIPhoneReconciliation() {
    TiPhoneReconciliation& r = iPhoneReconciliation();
    r.AutoSyncCategories = &AutoSyncCategories;
    r.AutoSyncCalendars = &AutoSyncCalendars;
    InstallIPhoneContactReconciliation();
    InstallIPhonePasswordReconciliation();
    InstallIPhoneToDoReconciliation();
    InstallIPhoneEventReconciliation();
}
