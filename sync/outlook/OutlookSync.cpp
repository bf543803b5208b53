#include "sync/outlook/OutlookSync.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ItemOperations.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/SynchrThread.h"
#include "sync/outlook/MAPISession.h"
#include "sync/outlook/OutlookItems.h"

#include <cmath>

namespace {

qint64 RecordOfIdentity(const QString& Identity) {
    const QByteArray b = HexToBin(Identity.right(8));
    if (b.size() != 4) return 0;
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(b[i])) << (8 * i);
    return qint64(v);
}

QString IdentityOfRecord(qint64 Record) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint64(Record) >> (8 * i)) & 0xFF);
    return BinToHex(b);
}

// Times compared to the second: what went through a file time comes back
// with the rounding of its milliseconds.
QString TimeKey(TDateTime T) {
    return QString::number(qRound64(T.Value() * 86400.0));
}


// One kind of the run: how its program items are read, written, deleted and compared.
struct TKind {
    int Bit = 0;
    TOutlookDefFolder Folder = olFolderContacts;
    TOutlookItemType OutlType = TOutlookItemType::itContact;
    int StatusText = 0;
    TVexaItemList* List = nullptr;
    // Loads the kind's program items; true when the container was replaced.
    std::function<bool()> Prepare;
    std::function<TVexaItem*()> AddNew;
    std::function<void(TVexaItem&, IMAPIFolder*, const TSBinary&)> Read;
    std::function<TSBinary(TVexaItem&, IMAPIFolder*, const TSBinary*)> Write;
    std::function<void(TVexaItem&)> DeleteLocal;
    std::function<QString(TVexaItem&)> Key;
    std::vector<quint32> KeyTags;
    std::function<QString(const std::vector<TSPropValue>&)> OutlookKey;
    std::function<void()> StoreLists;
};

struct TRun {
    TDB& DB;
    TThreadParam& Param;
    TMsgStore& Store;
};

// An Outlook item as the reconcile pass sees it: its identity (the last 8
// hex digits of its entry id) as the pair's record, and its snapshot entry.
struct TOutlEntry {
    qint64 ID = 0;
    TOutlItemInfo* Info = nullptr;
    // The matching key, read from the item when first asked.
    bool KeyRead = false;
    QString Key;
    QString Identity() const { return Info->FItemIDStr.right(8); }
};

using TOutlKind = Reconcile::TPassKind<TOutlEntry, OutlSync::TSyncItems>;
using TOutlRun = Reconcile::TReconcileRun<TOutlEntry, OutlSync::TSyncItems>;

// Cancel checks: a cancelled kind rolls its transaction back as it returns.
bool Cancelled() {
    return StatusCancelled();
}

// What one kind's pass keeps for the rest of the run: the Outlook folder,
// its snapshot (the entries point into it), the pairs, and whether anything
// was read, written or deleted (an unchanged kind stores nothing).
struct TKindPass {
    std::shared_ptr<IMAPIFolder> Folder;
    TOutlItemInfoList Snap;
    std::unique_ptr<TSyncInfoList> Pairs;
    bool Acted = false;
};

// One kind through the reconcile pass. False when cancelled (the kind's
// transaction is rolled back).
bool SyncKind(TRun& Run, TOutlRun& Reconcile, TKind& K, TKindPass& Pass, const QString& idFolder) {
    const bool exportPrivate = Settings::Options::ExportPrivate.Get();
    SetStatusText(GetLangStr(K.StatusText));
    SetStatusSteps(6);
    Pass.Snap.LoadFromFolder(Run.Store, Pass.Folder, OutlookItemBit(K.OutlType));
    Pass.Pairs = std::make_unique<TSyncInfoList>(Run.DB, stOutlook);
    TKindPass& P = Pass;
    TMsgStore& store = Run.Store;
    auto read = [&K, &P](TVexaItem& Item, const TSBinary& ID) {
        P.Acted = true;
        K.Read(Item, P.Folder.get(), ID);
    };
    auto write = [&K, &P](TVexaItem& Item, const TSBinary* ID) {
        P.Acted = true;
        return K.Write(Item, P.Folder.get(), ID);
    };

    TOutlKind kind;
    kind.Name = QStringLiteral("SyncOutlook%1").arg(K.Bit);
    kind.CountText.clear();
    kind.PairCountText.clear();
    kind.RemoteCountText.clear();
    kind.NewCountText.clear();
    kind.PairDevice = 1;
    kind.KindKey = TOutlSyncInfoList::FolderKey(idFolder);
    kind.OneTransaction = true;
    kind.FormatAction = [](Reconcile::TAction Action, qint64 Local, const TOutlEntry* Remote, qint64 Key) {
        using A = Reconcile::TAction;
        const QString identity = Remote ? Remote->Identity() : IdentityOfRecord(Key);
        switch (Action) {
        case A::LocalDeleted:
            return QStringLiteral("Delete1 %1").arg(Local);
        case A::RemoteDeleted:
            return QStringLiteral("Delete2 ") + identity;
        case A::Matched:
            return QStringLiteral("Add1 %1 %2").arg(Local).arg(identity);
        case A::NewLocal:
            return QStringLiteral("Add3 %1 %2").arg(Local).arg(identity);
        case A::NewRemote:
            return QStringLiteral("Add2 %1 %2").arg(Local).arg(identity);
        case A::RemoteChangedToServer:
        case A::RemoteChangedToLocal:
            return QStringLiteral("Copy1 ") + identity;
        case A::LocalChangedToServer:
        case A::LocalChangedToLocal:
            return QStringLiteral("Copy0 %1").arg(Local);
        default:
            return QString();
        }
    };
    kind.LoadLocal = [&K, &Run, idFolder](TVexaItemList&) {
        // A new container: the pairs of the old one are retired, so that a
        // later run does not take their items for ones deleted here.
        if (K.Prepare && K.Prepare()) TSyncInfoList(Run.DB, stOutlook).Delete(1, TOutlSyncInfoList::FolderKey(idFolder));
    };
    kind.BuildRemote = [&P](TOutlKind::TRemoteList& Remote) {
        // From the last item, as the folder lists them newest last.
        for (int s = P.Snap.Count() - 1; s >= 0; --s) {
            TOutlItemInfo* info = P.Snap.Get(s);
            auto entry = std::make_unique<TOutlEntry>();
            entry->ID = RecordOfIdentity(info->FItemIDStr);
            entry->Info = info;
            Remote.push_back(std::move(entry));
        }
    };
    kind.RemoteCanExport = [exportPrivate](const TOutlEntry& Remote) {
        return exportPrivate || !Remote.Info->FPrivate;
    };
    kind.Matches = [&K, &store](TVexaItem& Local, TOutlEntry& Remote) {
        if (!Remote.KeyRead) {
            std::shared_ptr<IMAPIProp> obj;
            CheckMAPI(store.MsgStore()->OpenEntry(Remote.Info->FItemID, MAPI_BEST_ACCESS, obj), store.MsgStore());
            std::vector<TSPropValue> v;
            CheckMAPI(obj->GetProps(K.KeyTags, v), obj);
            v.resize(K.KeyTags.size());
            Remote.Key = K.OutlookKey(v);
            Remote.KeyRead = true;
        }
        return K.Key(Local) == Remote.Key;
    };
    kind.RemoteModified = [](const TOutlEntry& Remote) { return Remote.Info->FLastModificationTime; };
    kind.RemoteChangedTest = [](const TOutlEntry& Remote, const TSyncInfo& Pair) {
        return Remote.Info->FLastModificationTime.Value() > Pair.LastChanged.Value() + OutlookChangeMargin;
    };
    // The conflict list reads the Outlook version straight from the item
    // (SetRecordRemote): a scratch program item would leave its series or
    // group memberships behind.
    kind.ToLocal = [read](TOutlEntry& Remote, TVexaItem& Local, bool Scratch) {
        if (!Scratch) read(Local, Remote.Info->FItemID);
    };
    kind.WriteRemote = [write](TVexaItem& Local, TOutlEntry& Remote) {
        write(Local, &Remote.Info->FItemID);
        return true;
    };
    kind.NewLocal = [&K, &P](TVexaItemList&) -> TVexaItem* {
        P.Acted = true;
        return K.AddNew();
    };
    // The pair takes the created item's own id.
    kind.CreateRemote = [write](TVexaItem& Local) -> qint64 {
        const TSBinary id = write(Local, nullptr);
        return RecordOfIdentity(BinToHex(id));
    };
    kind.DeleteRemote = [&P, exportPrivate](TOutlEntry& Remote) {
        if (!exportPrivate && Remote.Info->FPrivate) return;
        CheckMAPI(P.Folder->DeleteMessages({Remote.Info->FItemID}, 0), P.Folder);
    };
    kind.DeleteLocal = [&K, &P](TVexaItem& Local) {
        P.Acted = true;
        K.DeleteLocal(Local);
    };
    kind.SetRecordRemote = [&K, &store](OutlSync::TSyncItems& Record, TOutlEntry& Remote) {
        std::shared_ptr<IMAPIProp> obj;
        CheckMAPI(store.MsgStore()->OpenEntry(Remote.Info->FItemID, MAPI_BEST_ACCESS, obj), store.MsgStore());
        std::vector<TSPropValue> v;
        CheckMAPI(obj->GetProps({PR_SUBJECT_W, PR_DISPLAY_NAME_W, PR_BODY_W}, v), obj);
        v.resize(3);
        Record.Title2 = PropValueToWideStr(v[0]).isEmpty() ? PropValueToWideStr(v[1]) : PropValueToWideStr(v[0]);
        Record.Text2 = Record.Title2 + QStringLiteral("\r\n") + PropValueToLongWideStr(v[2], obj.get(), PR_BODY_W);
        Record.idOutlRecord = Remote.Info->FItemIDStr;
        Record.Kind = K.Bit;
    };
    kind.StoreLocal = [&K, &P](TVexaItemList&) {
        if (P.Acted) K.StoreLists();
    };
    kind.AfterStep = [](int Step) {
        if (Step == 2 || Step == 3 || Step == 5 || Step == 6 || Step == 7) NextStatusStep();
    };
    return Reconcile.Pass(std::move(kind), *K.List, *P.Pairs).Run();
}

} // namespace

// ---- pair rows ------------------------------------------------------------------

QString TOutlSyncInfoList::idOutlRecord(const TSyncInfo& Row) {
    return IdentityOfRecord(Row.idRecord());
}

qsizetype TOutlSyncInfoList::Add(const QString& idOutlRecord, qint64 idLocalRecord) {
    const qsizetype i =
        TSyncInfoList::Add(RecordOfIdentity(idOutlRecord), idLocalRecord, 0, QString(), QString());
    if (FIndexBuilt) {
        FByIdentity.insert(this->idOutlRecord(i), i);
        FByLocal.insert(idLocalRecord, i);
    }
    return i;
}

void TOutlSyncInfoList::BuildIndex() const {
    FByIdentity.clear();
    FByLocal.clear();
    for (qsizetype i = 0; i < Count(); ++i) {
        if (Dropped(i)) continue;
        FByIdentity.insert(idOutlRecord(i), i);
        FByLocal.insert(Get(i)->idLocalRecord(), i);
    }
    FIndexBuilt = true;
}

qsizetype TOutlSyncInfoList::IndexOfSyncInfo(const QString& idOutlRecord) const {
    if (!FIndexBuilt) BuildIndex();
    return FByIdentity.value(idOutlRecord.right(8), -1);
}

qsizetype TOutlSyncInfoList::IndexOfLocal(qint64 idLocalRecord) const {
    if (!FIndexBuilt) BuildIndex();
    return FByLocal.value(idLocalRecord, -1);
}

qint32 TOutlSyncInfoList::FolderKey(const QString& idFolder) {
    return qint32(TextHash64(idFolder) & 0xFFFFFFFF);
}

void TOutlSyncInfoList::Load(const QString& idFolder) {
    FidFolder = idFolder;
    FDropped.clear();
    FIndexBuilt = false;
    TSyncInfoList::Load(1, FolderKey(idFolder));
}

// ---- the run ---------------------------------------------------------------------

namespace {

// The lists a run reads and stores, and the calendar and to-do list the
// events and to-dos go to (made again when the one in the settings is gone).
struct TOutlookLists {
    TDB& DB;
    TThreadParam& Param;
    TMsgStore& Store;
    TContactList Contacts{DB};
    TContactList Groups{DB, true};
    TTaskList Events{DB};
    TToDoList ToDos{DB};
    TNoteList Notes{DB};
    TCategoryList Categories{DB};

    TOutlookLists(TDB& ADB, TThreadParam& AParam, TMsgStore& AStore) : DB(ADB), Param(AParam), Store(AStore) {
        Categories.Load(CategoryTypeBit(ctCategory));
    }
    qint32 Container(const QString& Name, bool Calendar, bool& Replaced) {
        const qint32 id = Param.Params().Values(Name).toInt();
        Replaced = !(id != 0 && ItemExists(DB, id));
        if (!Replaced) return id;
        const qint32 made = Calendar ? GetDefaultCalendar(DB, 1, false, true) : GetDefaultToDoList(DB, 1, false, true);
        Param.Params().SetValue(Name, QString::number(made));
        Param.Store(false);
        return made;
    }
};

void DefineContactsKind(TKind& k, TOutlookLists& L) {
    TMsgStore& store = L.Store;
    TContactList& contacts = L.Contacts;
    TContactList& groups = L.Groups;
    k.Bit = 1;
    k.Folder = olFolderContacts;
    k.OutlType = TOutlookItemType::itContact;
    k.StatusText = 1030;
    k.List = &contacts;
    k.Prepare = [&] {
        contacts.LoadAccount(1);
        groups.LoadAccount(1);
        return false;
    };
    k.AddNew = [&] { return contacts.AddNew(); };
    k.Read = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary& ID) {
        ReadOutlookContact(store, F, ID, static_cast<TContact&>(I), &groups);
    };
    k.Write = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary* ID) {
        return WriteOutlookContact(static_cast<TContact&>(I), store, F, ID);
    };
    k.DeleteLocal = [&](TVexaItem& I) { contacts.DeleteItem(&I, true, true); };
    k.Key = [](TVexaItem& I) {
        TContact& c = static_cast<TContact&>(I);
        return c.GetFieldByID(1) + u'\n' + c.GetFieldByID(2) + u'\n' + c.GetFieldByID(21);
    };
    k.KeyTags = {PR_GIVEN_NAME_W, PR_SURNAME_W, PR_COMPANY_NAME_W};
    k.OutlookKey = [](const std::vector<TSPropValue>& V) {
        return PropValueToWideStr(V[0]) + u'\n' + PropValueToWideStr(V[1]) + u'\n' +
               PropValueToWideStr(V[2]);
    };
    k.StoreLists = [&] {
        contacts.Store(true);
        groups.Store(true);
    };
}

void DefineEventsKind(TKind& k, TOutlookLists& L) {
    TMsgStore& store = L.Store;
    TTaskList& events = L.Events;
    TCategoryList& categories = L.Categories;
    k.Bit = 8;
    k.Folder = olFolderCalendar;
    k.OutlType = TOutlookItemType::itAppointment;
    k.StatusText = 1032;
    k.List = &events;
    k.Prepare = [&] {
        bool replaced = false;
        const qint32 calendar = L.Container(QStringLiteral("idCalendar"), true, replaced);
        events.SetDefaultidCalendar(calendar);
        events.LoadCalendar(calendar);
        events.LoadRepeating(true);
        return replaced;
    };
    k.AddNew = [&] { return events.AddNew(); };
    k.Read = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary& ID) {
        ReadOutlookAppointment(store, F, ID, static_cast<TTask&>(I), categories);
    };
    k.Write = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary* ID) {
        return WriteOutlookAppointment(static_cast<TTask&>(I), store, F, ID);
    };
    k.DeleteLocal = [&](TVexaItem& I) {
        TTask& t = static_cast<TTask&>(I);
        DeleteTask(&t, true, true, true);
        events.Delete(events.IndexOfItem(t.idItem()));
    };
    k.Key = [](TVexaItem& I) {
        TTask& t = static_cast<TTask&>(I);
        return TimeKey(t.StartTime()) + u'\n' + TimeKey(t.EndTime()) + u'\n' + t.Title();
    };
    k.KeyTags = {store.GetPropertyID(npAppointmentStart), store.GetPropertyID(npAppointmentEnd),
                  PR_SUBJECT_W};
    k.OutlookKey = [](const std::vector<TSPropValue>& V) {
        return TimeKey(PropValueToDateTime(V[0])) + u'\n' + TimeKey(PropValueToDateTime(V[1])) + u'\n' +
               PropValueToWideStr(V[2]);
    };
    k.StoreLists = [&] {
        categories.Store(true);
        events.Store(true, true);
    };
}

void DefineToDosKind(TKind& k, TOutlookLists& L) {
    TMsgStore& store = L.Store;
    TToDoList& todos = L.ToDos;
    TCategoryList& categories = L.Categories;
    k.Bit = 16;
    k.Folder = olFolderTasks;
    k.OutlType = TOutlookItemType::itTask;
    k.StatusText = 1033;
    k.List = &todos;
    k.Prepare = [&] {
        bool replaced = false;
        const qint32 list = L.Container(QStringLiteral("idList"), false, replaced);
        todos.SetDefaultidList(list);
        todos.LoadList(list);
        return replaced;
    };
    k.AddNew = [&] { return todos.AddNew(); };
    k.Read = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary& ID) {
        ReadOutlookTask(store, F, ID, static_cast<TToDo&>(I), categories);
    };
    k.Write = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary* ID) {
        return WriteOutlookTask(static_cast<TToDo&>(I), store, F, ID);
    };
    k.DeleteLocal = [&](TVexaItem& I) { todos.DeleteItem(&I, true, true); };
    // Outlook keeps whole task dates; both sides are compared as dates.
    k.Key = [](TVexaItem& I) {
        TToDo& t = static_cast<TToDo&>(I);
        return TimeKey(t.StartTime().DatePart()) + u'\n' + TimeKey(t.GetDueDate().DatePart()) + u'\n' +
               t.Title();
    };
    k.KeyTags = {store.GetPropertyID(npTaskStartDate), store.GetPropertyID(npTaskDueDate), PR_SUBJECT_W};
    k.OutlookKey = [](const std::vector<TSPropValue>& V) {
        return TimeKey(OutlookTaskDateToDate(PropValueToDateTime(V[0]))) + u'\n' +
               TimeKey(OutlookTaskDateToDate(PropValueToDateTime(V[1]))) + u'\n' +
               PropValueToWideStr(V[2]);
    };
    k.StoreLists = [&] {
        categories.Store(true);
        todos.Store(true);
    };
}

void DefineNotesKind(TKind& k, TOutlookLists& L) {
    TMsgStore& store = L.Store;
    TNoteList& notes = L.Notes;
    k.Bit = 4;
    k.Folder = olFolderNotes;
    k.OutlType = TOutlookItemType::itNote;
    k.StatusText = 1031;
    k.List = &notes;
    k.Prepare = [&] {
        notes.LoadAccount(1);
        notes.LoadTabs(false);
        return false;
    };
    k.AddNew = [&] { return notes.AddNew(); };
    k.Read = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary& ID) {
        ReadOutlookStickyNote(store, F, ID, static_cast<TNote&>(I));
    };
    k.Write = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary* ID) {
        return WriteOutlookStickyNote(static_cast<TNote&>(I), store, F, ID);
    };
    k.DeleteLocal = [&](TVexaItem& I) { notes.DeleteItem(&I, true, true); };
    k.Key = [](TVexaItem& I) { return TimeKey(I.Created()); };
    k.KeyTags = {PR_CREATION_TIME};
    k.OutlookKey = [](const std::vector<TSPropValue>& V) { return TimeKey(PropValueToDateTime(V[0])); };
    k.StoreLists = [&] { notes.Store(true); };
}

// The run's session and store, released (and the status hidden) however
// the run ends.
struct TOutlookRelease {
    std::shared_ptr<IMAPISession> Second;
    std::unique_ptr<TMsgStore> Store;
    bool LoggedOn = false;
    ~TOutlookRelease() {
        Store.reset();
        if (Second) Second->Logoff();
        if (LoggedOn) {
            try {
                MAPILogOff(true);
            } catch (const std::exception&) {
                LogCurrentException();
            }
        }
        HideStatus();
    }
};

// Opens the store the profile names: a file path, else a profile logged on
// in a session of its own.
void OpenOutlookStore(TThreadParam& Param, TOutlookRelease& Release) {
    MAPILogOn(QString::fromLatin1(OutlookScratchProfile));
    Release.LoggedOn = true;
    if (Param.URL().contains(u'\\') || Param.URL().contains(u'/')) {
        try {
            Release.Store = std::make_unique<TMsgStore>(MAPISession(), Param.URL(), false, QByteArray(), true);
        } catch (const EFileNotFound&) {
            throw EVexaError(GetLangStr(1737).replace(QStringLiteral("%s"), Param.URL()));
        }
    } else {
        CheckMAPI(MAPILogonEx(Param.Login(), MAPI_EXTENDED | MAPI_NEW_SESSION | MAPI_NO_MAIL, Release.Second));
        Release.Store = std::make_unique<TMsgStore>(Release.Second, Param.URL());
    }
    Release.Store->SetStoreCopyID(true);
}

} // namespace

void OutlookSyncRun(TDB& DB, TThreadParam& Param, const TOutlookConflictHandler& ConflictHandler) {
    AddLog(QStringLiteral("Start Sync %1  %2").arg(Param.Name()).arg(Param.idThreadParam()));
    ShowStatus(QStringLiteral("Outlook Sync"), 0, true);
    SetStatusText(GetLangStr(1034));
    TOutlookRelease release;
    try {
        OpenOutlookStore(Param, release);
        TMsgStore& store = *release.Store;
        const TItemTypes types = Param.ItemTypes();
        TRun run{DB, Param, store};
        TOutlookLists lists(DB, Param, store);
        TKind kinds[4];
        DefineContactsKind(kinds[0], lists);
        DefineEventsKind(kinds[1], lists);
        DefineToDosKind(kinds[2], lists);
        DefineNotesKind(kinds[3], lists);

        // Contacts, events, to-dos, notes; the conflicts of all of them
        // are asked at the end, in one list.
        std::vector<std::unique_ptr<TKindPass>> passes;
        TOutlRun reconcile(Param);
        for (TKind& k : kinds) {
            const bool enabled = (k.Bit == 1 && (types & ItemTypeBit(itContact))) ||
                                 (k.Bit == 8 && (types & ItemTypeBit(itTask))) ||
                                 (k.Bit == 16 && (types & ItemTypeBit(itToDo))) ||
                                 (k.Bit == 4 && (types & ItemTypeBit(itNote)));
            if (!enabled) continue;
            TSBinary id;
            store.GetDefaultFolder(k.Folder, id);
            if (id.isEmpty()) continue;
            auto pass = std::make_unique<TKindPass>();
            pass->Folder = store.OpenFolder(id);
            TKindPass& p = *pass;
            passes.push_back(std::move(pass));
            if (!SyncKind(run, reconcile, k, p, BinToHex(id)) || Cancelled()) return;
        }
        reconcile.ApplyConflicts(ConflictHandler ? Reconcile::TAskConflicts(ConflictHandler)
                                                 : Reconcile::TAskConflicts());
        AddLog(QStringLiteral("Sync OK"));
    } catch (const std::exception&) {
        LogCurrentException();
        throw;
    }
}

void OutlookSync(TDB& DB, TThreadParam& Param, TSynchrThread& Thread) {
    // The run's log, closed with the run when it is this run's own.
    std::unique_ptr<TThreadLog> log;
    if (Settings::Sync::FullLogs.Get() && !CurrentThreadLog())
        log.reset(GetThreadLog(QStringLiteral("OutlookSync")));
    OutlookSyncRun(DB, Param, [&](std::vector<::TSyncItems>& Items) {
        return Thread.SynchrItems(Items, GetLangStr(1206), GetLangStr(1204));
    });
}
