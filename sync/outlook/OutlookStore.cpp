#include "sync/outlook/OutlookStore.h"

#include "sync/outlook/MAPISession.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <atomic>

namespace {

const char* const PSETID_Appointment = "{00062002-0000-0000-C000-000000000046}";
const char* const PSETID_Task = "{00062003-0000-0000-C000-000000000046}";
const char* const PSETID_Address = "{00062004-0000-0000-C000-000000000046}";
const char* const PSETID_Common = "{00062008-0000-0000-C000-000000000046}";
const char* const PSETID_Log = "{0006200A-0000-0000-C000-000000000046}";
const char* const PSETID_Note = "{0006200E-0000-0000-C000-000000000046}";
const char* const PS_PUBLIC_STRINGS = "{00020329-0000-0000-C000-000000000046}";

const NamedProperty NamedProperties[NamedPropertyCount] = {
    {PSETID_Appointment, 0x820D, "", PT_SYSTIME},
    {PSETID_Appointment, 0x820E, "", PT_SYSTIME},
    {PSETID_Appointment, 0x8215, "", PT_BOOLEAN},
    {PSETID_Appointment, 0x8205, "", PT_LONG},
    {PSETID_Appointment, 0x8223, "", PT_BOOLEAN},
    {PSETID_Appointment, 0x8216, "", PT_BINARY},
    {PSETID_Appointment, 0x8208, "", PT_UNICODE},
    {PSETID_Appointment, 0x825E, "", PT_BINARY},
    {PSETID_Appointment, 0x825F, "", PT_BINARY},
    {PSETID_Task, 0x8104, "", PT_SYSTIME},
    {PSETID_Task, 0x8105, "", PT_SYSTIME},
    {PSETID_Task, 0x8101, "", PT_LONG},
    {PSETID_Task, 0x8102, "", PT_DOUBLE},
    {PSETID_Task, 0x811C, "", PT_BOOLEAN},
    {PSETID_Task, 0x8126, "", PT_BOOLEAN},
    {PSETID_Task, 0x8116, "", PT_BINARY},
    {PSETID_Task, 0x8109, "", PT_BOOLEAN},
    {PSETID_Address, 0x8084, "", PT_UNICODE},
    {PSETID_Address, 0x8094, "", PT_UNICODE},
    {PSETID_Address, 0x80A4, "", PT_UNICODE},
    {PSETID_Address, 0x8005, "", PT_UNICODE},
    {PSETID_Address, 0x8055, "", PT_MV_BINARY},
    {PSETID_Common, 0x8506, "", PT_BOOLEAN},
    {PSETID_Common, 0x8503, "", PT_BOOLEAN},
    {PSETID_Common, 0x8502, "", PT_SYSTIME},
    {PSETID_Common, 0x851E, "", PT_BOOLEAN},
    {PSETID_Common, 0x851F, "", PT_UNICODE},
    {PSETID_Common, 0x8501, "", PT_LONG},
    {PSETID_Log, 0x8706, "", PT_SYSTIME},
    {PSETID_Log, 0x8707, "", PT_LONG},
    {PSETID_Log, 0x8700, "", PT_UNICODE},
    {PSETID_Note, 0x8B00, "", PT_LONG},
    {PS_PUBLIC_STRINGS, -1, "Keywords", PT_MV_UNICODE},
    {PSETID_Address, 0x8045, "", PT_UNICODE},
    {PSETID_Address, 0x8046, "", PT_UNICODE},
    {PSETID_Address, 0x8047, "", PT_UNICODE},
    {PSETID_Address, 0x8048, "", PT_UNICODE},
    {PSETID_Address, 0x8049, "", PT_UNICODE},
    {PSETID_Address, 0x8015, "", PT_BOOLEAN},
    {PSETID_Common, 0x8514, "", PT_BOOLEAN},
    {PSETID_Address, 0x8028, "", PT_MV_LONG},
    {PSETID_Address, 0x8029, "", PT_LONG},
    {PSETID_Address, 0x8062, "", PT_UNICODE},
};

constexpr quint32 OpenStoreFileFlags = 0xB0; // MDB_NO_MAIL | MDB_TEMPORARY | MAPI_BEST_ACCESS
constexpr quint32 OpenProfileStoreFlags = 0x90;

std::atomic<int>& LastCopyWait() {
    static std::atomic<int> ms{10000};
    return ms;
}

TSRowSet ReadTable(IMAPITable* Table, const TSPropTagArray& Columns) {
    CheckMAPI(Table->SetColumns(Columns));
    quint32 count = 0;
    CheckMAPI(Table->GetRowCount(count));
    TSRowSet rows;
    if (count) CheckMAPI(Table->QueryRows(qint32(count), rows));
    return rows;
}

std::shared_ptr<IMAPIFolder> OpenFolderOf(IMsgStore* Store, const TSBinary& EntryID,
                                          HRESULT* Result = nullptr) {
    std::shared_ptr<IMAPIProp> obj;
    const HRESULT hr = Store->OpenEntry(EntryID, MAPI_BEST_ACCESS, obj);
    if (Result)
        *Result = hr;
    else
        CheckMAPI(hr, Store);
    if (MAPIFailed(hr)) return nullptr;
    auto folder = std::dynamic_pointer_cast<IMAPIFolder>(obj);
    if (!folder && !Result) CheckMAPI(MAPI_E_INVALID_ENTRYID);
    return folder;
}

} // namespace

const NamedProperty& NamedPropertyOf(TNamedProperty P) {
    return NamedProperties[P];
}

TOutlookItemType ContainerClassToItemType(const QString& C) {
    if (C == QLatin1String("IPF.Note")) return TOutlookItemType::itMail;
    if (C == QLatin1String("IPF.Appointment")) return TOutlookItemType::itAppointment;
    if (C == QLatin1String("IPF.Contact")) return TOutlookItemType::itContact;
    if (C == QLatin1String("IPF.Task")) return TOutlookItemType::itTask;
    if (C == QLatin1String("IPF.Journal")) return TOutlookItemType::itJournal;
    if (C == QLatin1String("IPF.StickyNote")) return TOutlookItemType::itNote;
    return TOutlookItemType::itUnknown;
}

QString ItemTypeToContainerClass(TOutlookItemType T) {
    switch (T) {
    case TOutlookItemType::itMail:
        return QStringLiteral("IPF.Note");
    case TOutlookItemType::itAppointment:
        return QStringLiteral("IPF.Appointment");
    case TOutlookItemType::itContact:
        return QStringLiteral("IPF.Contact");
    case TOutlookItemType::itTask:
        return QStringLiteral("IPF.Task");
    case TOutlookItemType::itJournal:
        return QStringLiteral("IPF.Journal");
    case TOutlookItemType::itNote:
        return QStringLiteral("IPF.StickyNote");
    default:
        return {};
    }
}

TOutlookItemType MessageClassToItemType(const QString& C) {
    if (C == QLatin1String("IPM") || C.contains(QLatin1String("IPM.Note"))) return TOutlookItemType::itMail;
    if (C.contains(QLatin1String("IPM.Appointment"))) return TOutlookItemType::itAppointment;
    if (C.contains(QLatin1String("IPM.Contact"))) return TOutlookItemType::itContact;
    if (C.contains(QLatin1String("IPM.Task"))) return TOutlookItemType::itTask;
    if (C.contains(QLatin1String("IPM.Activity"))) return TOutlookItemType::itJournal;
    if (C.contains(QLatin1String("IPM.StickyNote"))) return TOutlookItemType::itNote;
    if (C.contains(QLatin1String("IPM.Post"))) return TOutlookItemType::itPost;
    if (C.contains(QLatin1String("IPM.DistList"))) return TOutlookItemType::itDistList;
    return TOutlookItemType::itUnknown;
}

QString FolderLastIDStr(IMAPIFolder* Folder) {
    std::shared_ptr<IMAPITable> table;
    CheckMAPI(Folder->GetContentsTable(0, table), Folder);
    const TSRowSet rows = ReadTable(table.get(), {PR_ENTRYID});
    return rows.empty() ? QString() : BinToHex(rows.back().at(0).Bytes);
}

// ---- TFolder ------------------------------------------------------------------------

TFolder::TFolder(TFolderList* Folders, const TSBinary& EntryID, const QString& Name,
                 TOutlookItemType DefaultItemType, qint32 ItemCount, TFolder* Parent)
    : FFolders(Folders), FName(Name), FDefaultItemType(DefaultItemType), FParent(Parent),
      FItemCount(ItemCount) {
    CopySBinary(EntryID, FFolderID);
    FFolderIDStr = BinToHex(FFolderID);
    IMsgStore* store = Folders->MsgStore()->MsgStore();
    FFolder = OpenFolderOf(store, FFolderID);
    std::vector<TSPropValue> v;
    CheckMAPI(FFolder->GetProps({PR_ENTRYID}, v), FFolder);
    const QString own = v.empty() ? QString() : BinToHex(v[0].Bytes);
    if (!own.isEmpty() && own != FFolderIDStr) FFolderIDStr2 = own;
}

TFolder::~TFolder() = default;

QString TFolder::FullName() const {
    QString name = FName;
    name.replace(u'"', QLatin1String("\"\""));
    return (FParent ? FParent->FullName() : QString()) + QStringLiteral("\\\"") + name + u'"';
}

QString TFolder::Path() const {
    if (!FParent) return QStringLiteral("\\");
    return FParent->Path() + FName + u'\\';
}

TFolder* TFolder::CreateFolder(const QString& Name, TOutlookItemType DefaultItemType) {
    std::shared_ptr<IMAPIFolder> created;
    CheckMAPI(FFolder->CreateFolder(Name, created), FFolder);
    TSPropValue cls;
    cls.ulPropTag = PR_CONTAINER_CLASS_W;
    cls.Text = ItemTypeToContainerClass(DefaultItemType);
    CheckMAPI(created->SetProps({cls}), created);
    std::vector<TSPropValue> v;
    CheckMAPI(created->GetProps({PR_ENTRYID}, v), created);
    auto folder = std::make_unique<TFolder>(FFolders, v.at(0).Bytes, Name, DefaultItemType, 0, this);
    TFolder* result = folder.get();
    FFolders->Add(std::move(folder));
    return result;
}

// ---- TFolderList -------------------------------------------------------------------------

TFolderList::~TFolderList() = default;

void TFolderList::Load(TMsgStore& MsgStore, bool LoadDeletedItems) {
    FItems.clear();
    FMsgStore = &MsgStore;
    FDeletedItems.reset();
    std::vector<TSPropValue> v;
    CheckMAPI(MsgStore.MsgStore()->GetProps({PR_IPM_SUBTREE_ENTRYID, PR_DISPLAY_NAME_W}, v),
              MsgStore.MsgStore());
    FItems.push_back(std::make_unique<TFolder>(this, v.at(0).Bytes, PropValueToWideStr(v.at(1)),
                                               TOutlookItemType::itMail, 0, nullptr));
    LoadChildren(FItems.front().get(), LoadDeletedItems);
}

void TFolderList::LoadChildren(TFolder* Folder, bool LoadDeletedItems) {
    std::shared_ptr<IMAPITable> table;
    CheckMAPI(Folder->Folder()->GetHierarchyTable(0, table), Folder->Folder());
    TSRowSet rows = ReadTable(table.get(), {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_CONTAINER_CLASS_W,
                                            PR_CONTENT_COUNT, PR_SUBFOLDERS, PR_ATTR_HIDDEN});
    for (size_t i = 0; i < rows.size(); ++i) {
        const TSRow& row = rows[i];
        // The first folder under the root is the deleted items'.
        if (!LoadDeletedItems && i == 0 && !Folder->Parent() && FItems.size() == 1) continue;
        if (BoolColumnSet(row[5])) continue;
        const QString cls = MAPIFromAnsi(PropValueToStr(row[2]));
        auto folder = std::make_unique<TFolder>(this, row[0].Bytes, PropValueToWideStr(row[1]),
                                                ContainerClassToItemType(cls),
                                                row[3].Type() == PT_LONG ? qint32(row[3].Int) : 0, Folder);
        TFolder* added = folder.get();
        FItems.push_back(std::move(folder));
        if (BoolColumnSet(row[4])) LoadChildren(added, LoadDeletedItems);
        ProcessUIEvents();
    }
    FreeRowSet(rows);
}

int TFolderList::IndexOfFolder(const QString& FolderIDStr) const {
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->FolderIDStr() == FolderIDStr ||
            FItems[size_t(i)]->FolderIDStr2() == FolderIDStr)
            return i;
    return -1;
}

TFolder* TFolderList::FindFolder(const QString& FolderIDStr) const {
    const int i = IndexOfFolder(FolderIDStr);
    return i >= 0 ? Get(i) : nullptr;
}

TFolder* TFolderList::FindSubFolder(const TFolder* Folder, const QString& Name) const {
    for (int i = Count() - 1; i >= 0; --i) {
        TFolder* f = Get(i);
        if (f->Parent() == Folder && QString::localeAwareCompare(f->Name().toLower(), Name.toLower()) == 0)
            return f;
    }
    return nullptr;
}

int TFolderList::IndexOfDefaultFolder(TOutlookDefFolder FolderType) const {
    if (!FMsgStore) return -1;
    TSBinary id;
    FMsgStore->GetDefaultFolder(FolderType, id);
    return id.isEmpty() ? -1 : IndexOfFolder(BinToHex(id));
}

TFolder* TFolderList::FindDefaultFolder(TOutlookDefFolder FolderType) const {
    const int i = IndexOfDefaultFolder(FolderType);
    return i >= 0 ? Get(i) : nullptr;
}

TFolder* TFolderList::FindItem(int Index, TFolderList& FolderList, bool AllowAdd) const {
    if (Index == 0) return FolderList.Count() ? FolderList.Get(0) : nullptr;
    TFolder* f = Get(Index);
    if (!f->Parent()) return nullptr;
    int parentIndex = -1;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) == f->Parent()) parentIndex = i;
    TFolder* p = parentIndex >= 0 ? FindItem(parentIndex, FolderList, AllowAdd) : nullptr;
    if (!p) return nullptr;
    TFolder* s = FolderList.FindSubFolder(p, f->Name());
    if (!s && AllowAdd) return p->CreateFolder(f->Name(), f->DefaultItemType());
    return s;
}

void TFolderList::Delete(int Index) {
    TFolder* f = Get(Index);
    if (TFolder* parent = f->Parent()) {
        HRESULT hr;
        if (FDeletedItems)
            hr = parent->Folder()->CopyFolder(f->FolderID(), FDeletedItems.get(),
                                              FOLDER_MOVE | COPY_SUBFOLDERS);
        else {
            CheckMAPI(f->Folder()->EmptyFolder(DEL_ASSOCIATED), f->Folder());
            hr = parent->Folder()->DeleteFolder(f->FolderID(), 0);
        }
        CheckMAPI(hr, parent->Folder());
    }
    FItems.erase(FItems.begin() + Index);
}

// ---- TMsgStore ---------------------------------------------------------------------------

bool TMsgStore::OpenFromSession(IMAPISession* Session, const QString& FileName) {
    std::shared_ptr<IMAPITable> table;
    CheckMAPI(Session->GetMsgStoresTable(table), Session);
    TSRowSet rows = ReadTable(table.get(), {PR_ENTRYID});
    for (const TSRow& row : rows) {
        if (HexLastWideStr(BinToHex(row[0].Bytes)).compare(FileName, Qt::CaseInsensitive) != 0) continue;
        const HRESULT hr = Session->OpenMsgStore(row[0].Bytes, OpenStoreFileFlags, FMsgStore);
        if (hr == MAPI_E_EXTENDED_ERROR) throw EOutl2003NotInst();
        CheckMAPI(hr, Session);
        return true;
    }
    return false;
}

TMsgStore::TMsgStore(std::shared_ptr<IMAPISession> Session, const QString& FileName, bool CanCreate,
                     const QByteArray& Password, bool ShowConfDlg) {
    if (!Session) CheckMAPI(MAPI_E_CALL_FAILED);
    const QString path = QFileInfo(FileName).absoluteFilePath();
    const bool exists = QFileInfo(path).isFile();
    if (exists && OpenFromSession(Session.get(), path)) return;
    if (!exists && !CanCreate) throw EFileNotFound();
    std::shared_ptr<IMsgServiceAdmin> admin;
    CheckMAPI(Session->AdminServices(admin), Session);
    if (MAPIFailed(admin->CreateMsgService(QStringLiteral("MSUPST MS"))) &&
        MAPIFailed(admin->CreateMsgService(QStringLiteral("INTERSTOR"))) &&
        MAPIFailed(admin->CreateMsgService(QStringLiteral("MSPST MS"))))
        CheckMAPI(admin->CreateMsgService(QStringLiteral("MSUPST MS")), admin);
    std::shared_ptr<IMAPITable> services;
    CheckMAPI(admin->GetMsgServiceTable(services), admin);
    TSRowSet serviceRows = ReadTable(services.get(), {PR_SERVICE_UID});
    std::shared_ptr<IMAPITable> stores;
    CheckMAPI(Session->GetMsgStoresTable(stores), Session);
    const TSRowSet storeRows = ReadTable(stores.get(), {PR_ENTRYID});
    int picked = -1;
    for (size_t i = 0; i < storeRows.size(); ++i)
        if (!storeRows[i][0].Bytes.isEmpty() && quint8(storeRows[i][0].Bytes[0]) == 0xFF) {
            picked = int(i);
            break;
        }
    if (picked >= 0 && picked < int(serviceRows.size())) {
        std::vector<TSPropValue> values;
        TSPropValue pathValue;
        pathValue.ulPropTag = PR_PST_PATH_W;
        pathValue.Text = path;
        values.push_back(pathValue);
        quint32 flags = SERVICE_UI_ALLOWED;
        if (!exists && !ShowConfDlg) {
            TSPropValue name;
            name.ulPropTag = PR_DISPLAY_NAME_A;
            name.Bytes = "Personal folders";
            values.push_back(name);
            flags = 0;
        } else if (!Password.isEmpty()) {
            TSPropValue old, remember;
            old.ulPropTag = PR_PST_PW_SZ_OLD;
            old.Bytes = Password;
            remember.ulPropTag = PR_PST_REMEMBER_PW;
            remember.Int = 1;
            values.push_back(old);
            values.push_back(remember);
            if (!ShowConfDlg) {
                TSPropValue fresh;
                fresh.ulPropTag = PR_PST_PW_SZ_NEW;
                fresh.Bytes = Password;
                values.push_back(fresh);
                flags = 0;
            }
        }
        const HRESULT hr = admin->ConfigureMsgService(serviceRows[size_t(picked)][0].Bytes, flags, values);
        if (hr == MAPI_E_USER_CANCEL) throw EUserCancel();
        CheckMAPI(hr, admin);
    }
    FreeRowSet(serviceRows);
    if (!OpenFromSession(Session.get(), path)) throw EAddStoreError();
}

TMsgStore::TMsgStore(std::shared_ptr<IMAPISession> Session, const QString& FileName) {
    if (!Session) CheckMAPI(MAPI_E_CALL_FAILED);
    std::shared_ptr<IMAPITable> table;
    CheckMAPI(Session->GetMsgStoresTable(table), Session);
    const TSRowSet rows = ReadTable(table.get(), {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DEFAULT_STORE});
    for (const TSRow& row : rows) {
        const bool match =
            FileName.isEmpty() ? BoolColumnSet(row[2]) : PropValueToWideStr(row[1]) == FileName;
        if (!match) continue;
        CheckMAPI(Session->OpenMsgStore(row[0].Bytes, OpenProfileStoreFlags, FMsgStore), Session);
        return;
    }
    throw EAddStoreError();
}

TMsgStore::~TMsgStore() {
    try {
        SetStoreCopyID(false);
    } catch (const std::exception&) {
        // The store goes all the same.
    }
}

quint32 TMsgStore::GetPropertyID(TNamedProperty Property) {
    if (FPropertiesID[Property]) return FPropertiesID[Property];
    const NamedProperty& p = NamedProperties[Property];
    FPropertiesID[Property] =
        GetNamedPropTag(FMsgStore.get(), MAPIGuid(p.GUID), p.ID, QString::fromLatin1(p.Name), p.PropType);
    return FPropertiesID[Property];
}

std::shared_ptr<IMAPIFolder> TMsgStore::OpenFolder(const TSBinary& EntryID) {
    return OpenFolderOf(FMsgStore.get(), EntryID);
}

void TMsgStore::GetDefaultFolder(TOutlookDefFolder FolderType, TSBinary& EntryID) {
    EntryID.clear();
    TSBinary inbox;
    CheckMAPI(FMsgStore->GetReceiveFolder(QStringLiteral("IPM.Note"), inbox), FMsgStore);
    if (FolderType == olFolderInbox) {
        CopySBinary(inbox, EntryID);
        return;
    }
    quint32 tag = 0;
    bool fromStore = false;
    TOutlookItemType fallback = TOutlookItemType::itUnknown;
    switch (FolderType) {
    case olFolderOutbox:
        tag = PR_IPM_OUTBOX_ENTRYID, fromStore = true;
        break;
    case olFolderSentMail:
        tag = PR_IPM_SENTMAIL_ENTRYID, fromStore = true;
        break;
    case olFolderDeletedItems:
        tag = PR_IPM_WASTEBASKET_ENTRYID, fromStore = true;
        break;
    case olFolderDrafts:
        tag = PR_IPM_DRAFTS_ENTRYID;
        break;
    case olFolderJunk:
        tag = PR_ADDITIONAL_REN_ENTRYIDS;
        break;
    case olFolderCalendar:
        tag = PR_IPM_APPOINTMENT_ENTRYID, fallback = TOutlookItemType::itAppointment;
        break;
    case olFolderContacts:
        tag = PR_IPM_CONTACT_ENTRYID, fallback = TOutlookItemType::itContact;
        break;
    case olFolderJournal:
        tag = PR_IPM_JOURNAL_ENTRYID, fallback = TOutlookItemType::itJournal;
        break;
    case olFolderNotes:
        tag = PR_IPM_NOTE_ENTRYID, fallback = TOutlookItemType::itNote;
        break;
    case olFolderTasks:
        tag = PR_IPM_TASK_ENTRYID, fallback = TOutlookItemType::itTask;
        break;
    default:
        return;
    }
    std::vector<TSPropValue> v;
    if (fromStore)
        CheckMAPI(FMsgStore->GetProps({tag}, v), FMsgStore);
    else {
        auto inboxFolder = OpenFolderOf(FMsgStore.get(), inbox);
        CheckMAPI(inboxFolder->GetProps({tag}, v), inboxFolder);
    }
    TSBinary value;
    if (!v.empty() && v[0].Type() != PT_ERROR) {
        if (FolderType == olFolderJunk) {
            if (v[0].Type() == PT_MV_BINARY && v[0].MVBytes.size() >= 5) value = v[0].MVBytes[4];
        } else
            value = v[0].Bytes;
    }
    if (!value.isEmpty()) {
        std::shared_ptr<IMAPIProp> obj;
        if (FMsgStore->OpenEntry(value, MAPI_BEST_ACCESS, obj) != MAPI_E_INVALID_ENTRYID) {
            CopySBinary(value, EntryID);
            return;
        }
    }
    if (fallback == TOutlookItemType::itUnknown) return;
    TFolderList folders;
    folders.Load(*this, false);
    for (int i = 1; i < folders.Count(); ++i)
        if (folders[i]->DefaultItemType() == fallback) {
            CopySBinary(folders[i]->FolderID(), EntryID);
            return;
        }
}

void TMsgStore::SetStoreCopyID(bool Value) {
    if (Value == FStoreCopyID) return;
    if (Value) {
        FMAPIAdviseSink = std::make_shared<TMAPIAdviseSink>();
        FMAPIAdviseSink->OnMAPINotify = [this](quint32, quint32 ObjType, const QByteArray& EntryID) {
            if (ObjType == MAPI_MESSAGE) FLastCopyIDStr = BinToHex(EntryID);
        };
        std::weak_ptr<TMAPIAdviseSink> sink = FMAPIAdviseSink;
        CheckMAPI(FMsgStore->Advise(
            fnevObjectCreated,
            [sink](quint32 Event, quint32 ObjType, const QByteArray& EntryID) {
                if (auto s = sink.lock()) s->OnNotify(Event, ObjType, EntryID);
            },
            FConnection));
    } else {
        const quint32 connection = FConnection;
        FConnection = 0;
        FMAPIAdviseSink.reset();
        FStoreCopyID = false;
        CheckMAPI(FMsgStore->Unadvise(connection));
    }
    FStoreCopyID = Value;
}

QString TMsgStore::LastCopyIDStr() {
    // The notification may come on the user-interface thread's events; wait
    // for it a bounded time only.
    QDeadlineTimer deadline(LastCopyWait().load());
    while (FLastCopyIDStr.isEmpty() && !deadline.hasExpired()) {
        ProcessUIEvents();
        QThread::msleep(5);
    }
    return FLastCopyIDStr;
}

void TMsgStore::SetLastCopyWaitForTesting(int Milliseconds) {
    LastCopyWait() = Milliseconds;
}
