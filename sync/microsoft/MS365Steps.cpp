/*
 * Brings the account's categories and then its calendars in line with the program's, each as one
 * reconcile pass. Both steps fill a kind with callbacks that load, compare, copy, create and
 * delete, and hand it to a run, which decides when to call them. Pair rows tie a local id to the
 * TextHash64 of a Graph id and are updated as the pass goes. Categories work on a list the caller
 * has loaded, seen through a side adapter, while the calendar step loads its own list. The
 * client's calendars stay loaded for the event step, which loads them only when there are none.
 */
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

// True when the run may change the service: two-way, or one way from the program.
bool Outward(TSyncDirection D) {
    return D == sd2Way || D == sdFromVexa;
}

} // namespace

namespace {

// The program's categories of a run: the list's rows less those that left
// it (deleted on the service without deletions allowed).
struct TCategoryRunRows {
    TCategoryList& List;
    // Plain pointers into List: erasing one hides the category from the pass but frees nothing.
    std::vector<TCategory*> Items;
};

// What the run remembers to notice edits made meanwhile: the change times noted for its
// categories, and the ids whose changes were held back from the store.
struct TCategoryStamps {
    TLoadedStamps Stamps;
    QSet<qint64> LeftOutIDs;
    bool LeftOut(qint64 ID) const { return LeftOutIDs.contains(ID); }
};

// The local side of the categories pass. A category edited in the program
// while the run held it is left out of the store, so the edit is kept and
// the next run sees it as a local change.
struct TMSCategorySide {
    using TList = TCategoryRunRows;
    using TItem = TCategory;
    using TStamps = TCategoryStamps;
    static QString Table() { return QStringLiteral("Categories"); }
    static QString IDColumn() { return QStringLiteral("idCategory"); }
    static qint64 ID(const TItem& Item) { return Item.idCategory(); }
    static bool CanExport(const TItem&) { return true; }
    static TDateTime LastChanged(const TItem& Item) { return Item.LastChanged(); }
    static bool Modified(const TItem& Item) { return Item.Modified(); }
    static qsizetype Count(const TList& List) { return qsizetype(List.Items.size()); }
    static TItem* Get(const TList& List, qsizetype Index) { return List.Items[size_t(Index)]; }
    // Looks through the run's rows and not the whole list, so a category that has left the run
    // gives null.
    static TItem* Find(TList& List, qint64 ID) {
        for (TCategory* c : List.Items)
            if (c->idCategory() == ID) return c;
        return nullptr;
    }
    static TDB& DB(const TList& List) { return List.List.DB(); }
    static void Delete(TList& List, TItem& Item, bool InTransaction) {
        // The id is copied first, so nothing is read from Item once the list has been told to
        // delete it.
        const qint32 id = Item.idCategory();
        Remove(List, Item);
        List.List.DeleteCategory(id, InTransaction);
    }
    static void Remove(TList& List, TItem& Item) { std::erase(List.Items, &Item); }
    // Drops a whole set in one sweep of the vector; like the single form it leaves List.List
    // alone.
    static void Remove(TList& List, const QSet<const TItem*>& Items) {
        std::erase_if(List.Items, [&](const TCategory* c) { return Items.contains(c); });
    }
    static void Store(TList& List) { List.List.Store(true); }
    // A category with unsaved changes gets no stamp here; Reread takes stamps whatever the mark.
    static void Keep(TStamps& Stamps, const TList& List) {
        for (const TCategory* c : List.Items)
            if (!c->Modified()) Stamps.Stamps.Keep(c->idCategory(), c->LastChanged());
    }
    static QSet<qint64> EditedOf(const TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        return Stamps.Stamps.EditedSince(List.List.DB(), Table(), IDColumn(), IDs);
    }
    // The edited ones lose their changed mark, so the list's store skips them.
    static QSet<qint64> LeaveOutEdited(TStamps& Stamps, TList& List) {
        // Only changed categories would be written by the store, so only they are asked about, and
        // without any the database is not queried.
        QList<qint64> asked;
        for (const TCategory* c : List.Items)
            if (c->Modified()) asked << c->idCategory();
        const QSet<qint64> edited = asked.isEmpty() ? QSet<qint64>() : EditedOf(Stamps, List, asked);
        Stamps.LeftOutIDs.unite(edited);
        // The marks must go before the rows do. Store works on List.List, which still holds a
        // category after it has left Items, and this loop could no longer reach it there. With 3
        // and 5 changed and 5 edited meanwhile, 5 loses its mark and leaves the run, while 3 is
        // still stored.
        for (TCategory* c : List.Items)
            if (edited.contains(c->idCategory())) c->SetModified(false);
        std::erase_if(List.Items, [&](const TCategory* c) { return edited.contains(c->idCategory()); });
        return edited;
    }
    // Makes the change time now in memory the new stamp of the named ids, so that later checks
    // measure from there.
    static void Reread(TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        for (const TCategory* c : List.Items)
            if (IDs.contains(c->idCategory())) Stamps.Stamps.Keep(c->idCategory(), c->LastChanged());
    }
    // Categories list no conflicts; the record names the category.
    static void ConflictTexts(TItem& Scratch, QString& Title, QString& Text) { Title = Text = Scratch.GetName(); }
    // Nothing is put in the record, so RecordItem hands back the origin it is given.
    static void SetRecordItem(::TSyncItems&, TItem*) {}
    static TItem* RecordItem(const ::TSyncItems&, TItem* Origin) { return Origin; }
};

// A master category of the account as the pass sees it; null once deleted.
struct TMSCategoryEntry {
    qint64 ID = 0; // TextHash64 of the Graph id
    TOCCategory* Category = nullptr;
};
using TMSCategoryKind = Reconcile::TPassKind<TMSCategoryEntry, ::TSyncItems, TMSCategorySide>;

// The text shows the way of the copy, source first: local 7 and remote "abc" give "Copy1 7 abc"
// towards the service and "Copy2 abc 7" towards the program. Which side had changed makes no
// difference to it. An action without a case gives an empty string.
QString CategoryActionLine(Reconcile::TAction Action, qint64 Local, const TMSCategoryEntry* Remote) {
    using A = Reconcile::TAction;
    // DeleteRemote sets Category to null while the entry lives on, hence the second test.
    const QString id = Remote && Remote->Category ? Remote->Category->FID : QString();
    const QString local = QString::number(Local);
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteCategory1 ") + local;
    case A::RemoteDeleted: return QStringLiteral("DeleteCategory2 ") + id;
    case A::UnpairedDeleted: return QStringLiteral("DeleteCategory3 ") + id;
    case A::NewDeleted: return QStringLiteral("DeleteCategory4 ") + local;
    case A::Matched: return QStringLiteral("Add1 ") + id + u' ' + local;
    case A::NewLocal: return QStringLiteral("Add2 ") + id;
    case A::NewRemote: return QStringLiteral("Add3 ") + local;
    case A::LocalChangedToServer:
    case A::RemoteChangedToServer: return QStringLiteral("Copy1 ") + local + u' ' + id;
    case A::LocalChangedToLocal:
    case A::RemoteChangedToLocal: return QStringLiteral("Copy2 ") + id + u' ' + local;
    default: return QString();
    }
}

// The service keeps no change time for a category: its side counts as
// changed when its colour is not the one the program's category maps to.
// The local side wins one way from the program, or two-way when it is the
// one that changed.
TMSCategoryKind CategoryKind(TCategoryRunRows& Local, TSyncDirection Direction, TOutlookCom& Client,
                             qint32 idDevice) {
    // The callbacks keep references to Local and Client, so both must outlive the run that uses
    // the kind.
    TMSCategoryKind k;
    k.Name = QStringLiteral("SyncCategories");
    k.CountText = QStringLiteral("Categories.Count ");
    k.StoreText = QStringLiteral("CategoriesStore");
    k.KindKey = dbCategories;
    k.PairDevice = idDevice;
    k.ReportProgress = false;
    k.OneTransaction = true;
    // A rename deletes the service's category before it makes the new one:
    // a run ended in between leaves the pair on the deleted one, and the
    // renamed category (which its items keep) must not follow it.
    k.KeepChangedOnRemoteGone = true;
    k.FormatAction = [](Reconcile::TAction Action, qint64 LocalID, const TMSCategoryEntry* Remote, qint64) {
        return CategoryActionLine(Action, LocalID, Remote);
    };
    k.AfterStep = [&Client](int Step) {
        // The service's categories are fetched once, after step 1, and BuildRemote takes its
        // entries from that list. Acting on later steps too would fetch them again while entries
        // point to the client's categories.
        if (Step != 1) return;
        Client.LoadCategories();
        EndIfCancelled(Client);
        Log(QStringLiteral("OutlookCom.CategoriesCount %1").arg(Client.CategoriesCount()));
    };
    k.BuildRemote = [&Client](TMSCategoryKind::TRemoteList& Remote) {
        for (qsizetype i = 0; i < Client.CategoriesCount(); ++i) {
            TOCCategory* c = Client.GetCategory(i);
            Remote.push_back(std::make_unique<TMSCategoryEntry>(TMSCategoryEntry{TextHash64(c->FID), c}));
        }
    };
    // The names must be equal to the letter, so "Work" and "work" do not match; the colour plays
    // no part.
    k.Matches = [](TCategory& L, TMSCategoryEntry& R) { return L.GetName() == R.Category->DisplayName(); };
    k.RemoteChangedTest = [&Local](const TMSCategoryEntry& R, const TSyncInfo& Pair) {
        // The local colour is first brought to its nearest preset, so a shade between presets does
        // not count as a change in every run. A preset changed in the program makes this true as
        // well, and Changed then settles the direction. Without a local category the answer is
        // false.
        const TCategory* l = TMSCategorySide::Find(Local, Pair.idLocalRecord());
        return l && NearestColorPreset(l->Color()) != R.Category->Color();
    };
    // In a two-way run LocalChanged alone decides, so a category changed on both sides goes to the
    // service.
    k.Changed = [Direction](TCategory&, TMSCategoryEntry&, const TSyncInfo&, bool, bool LocalChanged) {
        return Direction == sdFromVexa || (Direction == sd2Way && LocalChanged) ? Reconcile::TChange::ToServer
                                                                                 : Reconcile::TChange::ToLocal;
    };
    k.ToLocal = [](TMSCategoryEntry& R, TCategory& L, bool) { RemoteCategoryToLocal(*R.Category, L); };
    // A rename makes a new category on the service: the pair follows it.
    k.WriteRemote = [](TCategory& L, TMSCategoryEntry& R) {
        LocalCategoryToRemote(L, R.Category);
        return true;
    };
    k.PairEntry = [](TSyncInfo& Pair, TCategory&, TMSCategoryEntry& R) {
        // The hash is taken anew from the category, because after a rename R.ID still belongs to
        // the one that was replaced. A deleted category is null and leaves the pair as it is.
        if (R.Category) Pair.SetidRecord(TextHash64(R.Category->FID));
    };
    k.NewLocal = [](TCategoryRunRows& L) {
        TCategory* c = L.List.AddNew();
        // The new category has to be in both places: List is what gets stored, Items is what the
        // pass counts and searches.
        L.Items.push_back(c);
        return c;
    };
    k.CreateRemote = [&Client](TCategory& L) -> qint64 {
        TOCCategory* r = Client.NewCategory(L.GetName(), NearestColorPreset(L.Color()));
        try {
            r->Store();
        } catch (const std::exception& e) {
            throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nCategory: ") + L.GetName());
        }
        // Read only after Store, since the service gives the id when it makes the category.
        return TextHash64(r->FID);
    };
    k.DeleteRemote = [&Client](TMSCategoryEntry& R) {
        Client.DeleteCategory(R.Category);
        // CategoryActionLine and PairEntry test for this null, so they do not touch the deleted
        // category.
        R.Category = nullptr;
    };
    return k;
}

} // namespace

// Categories must be loaded by the caller and stays its list, with changes made in place.
void SyncCategories(TDB& DB, qint32 idDevice, TSyncDirection Direction, TOutlookCom& Client,
                    TSyncInfoList& Rows, bool DeleteItems, TCategoryList& Categories) {
    Q_UNUSED(DB);
    TCategoryRunRows local{Categories, {}};
    // The run starts with every category of the list; later removals shorten this copy.
    for (qsizetype i = 0; i < Categories.Count(); ++i) local.Items.push_back(Categories.Get(i));
    const auto profile = StepProfile(Direction, DeleteItems);
    Reconcile::TReconcileRun<TMSCategoryEntry, ::TSyncItems, TMSCategorySide> run(*profile);
    run.Pass(CategoryKind(local, Direction, Client, idDevice), local, Rows).Run();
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
    // Loaded anew whatever the client holds, so the change keys compared below are current.
    Client.LoadCalendars();
    EndIfCancelled(Client);
    Log(QStringLiteral("OutlookCom.CalendarsCount %1").arg(Client.CalendarsCount()));
    // Declared ahead of the run and the kind, because DeleteLocal holds a reference to it.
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
    // Actions without a case, such as NewRemote, give an empty string.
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
        // An account without calendars would leave a run from the program with nothing to send, so
        // one is made and stored before the pass goes on. In the other directions the list may
        // stay empty, as calendars can come from the service.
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
        // A run that does not write to the service takes the profile's own answer. Otherwise, with
        // deletions allowed and two calendars, the one that is not the default also takes it; with
        // a single calendar the answer is ForgetPair.
        if (!Outward(Direction)) return Reconcile::TLocalGone::Default;
        return DeleteItems && Client.CalendarsCount() > 1 && !Remote.Calendar->IsDefaultCalendar()
                   ? Reconcile::TLocalGone::Default
                   : Reconcile::TLocalGone::ForgetPair;
    };
    // Accepts any candidate, so the pairing rests wholly on the two name keys.
    kind.Matches = [](TVexaItem&, TCalendarEntry&) { return true; };
    kind.LocalMatchKey = [](TVexaItem& Local) { return static_cast<TCalendar&>(Local).GetName(); };
    kind.RemoteMatchKey = [](const TCalendarEntry& Remote) { return Remote.Calendar->Name(); };
    // The service's side changed when its change key did.
    kind.RemoteChangedTest = [](const TCalendarEntry& Remote, const TSyncInfo& Pair) {
        // Change keys have no order, so any difference counts as a change. The pair holds the
        // 32-bit hash that PairEntry wrote at the last sync, not the key itself.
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
        // Set here as well, so the new calendar belongs to this account whatever AddNew chose.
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
        // A null result becomes an error, because the entry's calendar is used without a test by
        // the action line and PairEntry.
        if (!r) throw EVexaError(QStringLiteral("Calendar: ") + name);
        return std::make_unique<TCalendarEntry>(TCalendarEntry{TextHash64(r->FID), r});
    };
    kind.DeleteRemote = [&Client](TCalendarEntry& Remote) { Client.DeleteCalendar(Remote.Calendar); };
    kind.DeleteLocal = [&calendars](TVexaItem& Local) { calendars.DeleteItem(&Local, true, true); };
    // The pair keeps the change key the service now has.
    kind.PairEntry = [](TSyncInfo& Pair, TVexaItem&, TCalendarEntry& Remote) {
        // Writing to the service can give the calendar a new key. If the pair holds the hash of K1
        // and the service now has K2, storing the hash of K2 keeps the next run from taking this
        // run's own write for a remote change.
        Pair.SetHash(LowHash(Remote.Calendar->ChangeKey()));
    };
    kind.StoreLocal = [](TVexaItemList& Local) { static_cast<TCalendarList&>(Local).Store(true); };
    // The kind is moved into the pass, so every callback has to be set before this point.
    run.Pass(std::move(kind), calendars, Rows).Run();
    Log(QStringLiteral("SyncCalendars OK"));
}

} // namespace MS365Sync
