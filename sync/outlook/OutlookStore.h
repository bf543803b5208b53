#pragma once
// Outlook message stores and their folders: TMsgStore opens a store file in
// the current session (adding a store service for it when needed) or a store
// of a profile by display name, resolves the named properties of the item
// mapping and finds the default folders; TFolderList holds a store's folder
// tree below the top of its personal folders, each TFolder with its open folder.

#include "core/platform/VexaError.h"
#include "sync/outlook/MAPIProps.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

enum class TOutlookItemType : quint8 {
    itUnknown,
    itMail,
    itContact,
    itDistList,
    itAppointment,
    itTask,
    itNote,
    itJournal,
    itPost,
    itReport
};
// Bit n stands for the kind of ordinal n.
using TOutlookItemTypes = quint16;
constexpr TOutlookItemTypes OutlookItemBit(TOutlookItemType T) {
    return TOutlookItemTypes(1u << quint8(T));
}

enum TOutlookDefFolder : quint8 {
    olFolderInbox,
    olFolderOutbox,
    olFolderSentMail,
    olFolderDeletedItems,
    olFolderDrafts,
    olFolderJunk,
    olFolderCalendar,
    olFolderContacts,
    olFolderJournal,
    olFolderNotes,
    olFolderTasks
};

enum TNamedProperty : quint8 {
    npAppointmentStart,
    npAppointmentEnd,
    npAppAllDayEvent,
    npAppBusyStatus,
    npAppIsRecurring,
    npAppRecurrenceState,
    npAppLocation,
    npAppTimeZoneStart,
    npAppTimeZoneEnd,
    npTaskStartDate,
    npTaskDueDate,
    npTaskStatus,
    npTaskPercentCompl,
    npTaskComplete,
    npTaskIsRecurring,
    npTaskRecurrenceState,
    npTaskRecurrCreated,
    npContactEmail,
    npContactEmail2,
    npContactEmail3,
    npContactFileAs,
    npDistListMembers,
    npPrivate,
    npReminderSet,
    npReminderTime,
    npReminderPlaySound,
    npReminderSoundFile,
    npReminderMinBefore,
    npJournalStart,
    npJournalDuration,
    npJournalType,
    npNoteColor,
    npCategories,
    npBusinessAddrStreet,
    npBusinessAddrCity,
    npBusinessAddrState,
    npBusinessAddrPostal,
    npBusinessAddrCountry,
    npHasPicture,
    npSmartNoAttach,
    npAddressBookProviderEmailList,
    npAddressBookProviderArrayType,
    npContactIM
};
constexpr int NamedPropertyCount = 43;

struct NamedProperty {
    const char* GUID;
    qint32 ID; // -1: named by Name
    const char* Name;
    quint16 PropType;
};
const NamedProperty& NamedPropertyOf(TNamedProperty P);

TOutlookItemType ContainerClassToItemType(const QString& ContainerClass);
QString ItemTypeToContainerClass(TOutlookItemType ItemType);
TOutlookItemType MessageClassToItemType(const QString& MessageClass);

// The hex entry id of the last row of the folder's contents table, in the
// table's own order; empty for an empty folder.
QString FolderLastIDStr(IMAPIFolder* Folder);

class EOutl2003NotInst : public EVexaError {
public:
    EOutl2003NotInst() : EVexaError(QString()) {}
};
class EFileNotFound : public EVexaError {
public:
    EFileNotFound() : EVexaError(QString()) {}
};
class EAddStoreError : public EVexaError {
public:
    EAddStoreError() : EVexaError(QString()) {}
};
class EUserCancel : public EVexaError {
public:
    EUserCancel() : EVexaError(QString()) {}
};

class TFolderList;
class TMsgStore;

// One folder of a loaded tree with its open folder; owned by its list.
class TFolder {
public:
    TFolder(TFolderList* Folders, const TSBinary& EntryID, const QString& Name,
            TOutlookItemType DefaultItemType, qint32 ItemCount, TFolder* Parent);
    ~TFolder();

    TFolderList* Folders() const { return FFolders; }
    IMAPIFolder* Folder() const { return FFolder.get(); }
    const std::shared_ptr<IMAPIFolder>& FolderPtr() const { return FFolder; }
    const TSBinary& FolderID() const { return FFolderID; }
    const QString& FolderIDStr() const { return FFolderIDStr; }
    const QString& FolderIDStr2() const { return FFolderIDStr2; }
    const QString& Name() const { return FName; }
    TOutlookItemType DefaultItemType() const { return FDefaultItemType; }
    TFolder* Parent() const { return FParent; }
    qint32 ItemCount() const { return FItemCount; }

    // \"Name\" from the root down, quotes in names doubled.
    QString FullName() const;
    // "\" for the root, else the parent's path, the name and "\".
    QString Path() const;
    // A sub folder of the kind, appended to the list.
    TFolder* CreateFolder(const QString& Name, TOutlookItemType DefaultItemType);
    QString GetLastIDStr() const { return FolderLastIDStr(FFolder.get()); }

private:
    TFolderList* FFolders;
    std::shared_ptr<IMAPIFolder> FFolder;
    TSBinary FFolderID;
    QString FFolderIDStr;
    QString FFolderIDStr2;
    QString FName;
    TOutlookItemType FDefaultItemType;
    TFolder* FParent;
    qint32 FItemCount;
};

// The folders of a store, the root first, then depth first in the order of
// the hierarchy tables.
class TFolderList {
public:
    TFolderList() = default;
    ~TFolderList();
    TFolderList(const TFolderList&) = delete;
    TFolderList& operator=(const TFolderList&) = delete;

    int Count() const { return int(FItems.size()); }
    TFolder* Get(int Index) const { return FItems.at(size_t(Index)).get(); }
    TFolder* operator[](int Index) const { return Get(Index); }
    TMsgStore* MsgStore() const { return FMsgStore; }
    IMAPIFolder* DeletedItems() const { return FDeletedItems.get(); }
    void SetDeletedItems(std::shared_ptr<IMAPIFolder> Folder) { FDeletedItems = std::move(Folder); }
    void Add(std::unique_ptr<TFolder> Folder) { FItems.push_back(std::move(Folder)); }
    void Clear() { FItems.clear(); }

    void Load(TMsgStore& MsgStore, bool LoadDeletedItems);
    int IndexOfFolder(const QString& FolderIDStr) const;
    TFolder* FindFolder(const QString& FolderIDStr) const;
    TFolder* FindSubFolder(const TFolder* Folder, const QString& Name) const;
    int IndexOfDefaultFolder(TOutlookDefFolder FolderType) const;
    TFolder* FindDefaultFolder(TOutlookDefFolder FolderType) const;
    // The folder of FolderList at the same path of names as the folder at Index.
    TFolder* FindItem(int Index, TFolderList& FolderList, bool AllowAdd) const;
    void Delete(int Index);

private:
    void LoadChildren(TFolder* Folder, bool LoadDeletedItems);
    std::vector<std::unique_ptr<TFolder>> FItems;
    TMsgStore* FMsgStore = nullptr;
    std::shared_ptr<IMAPIFolder> FDeletedItems;
};

// Answers a store's change notifications to a handler.
class TMAPIAdviseSink {
public:
    using TMAPINotify = std::function<void(quint32 EventType, quint32 ObjType, const QByteArray& EntryID)>;
    TMAPINotify OnMAPINotify;
    HRESULT OnNotify(quint32 EventType, quint32 ObjType, const QByteArray& EntryID) {
        if (OnMAPINotify) OnMAPINotify(EventType, ObjType, EntryID);
        return S_OK;
    }
};

// An open store of a session.
class TMsgStore {
public:
    // A store file: found in the session, or added as a store service.
    TMsgStore(std::shared_ptr<IMAPISession> Session, const QString& FileName, bool CanCreate,
              const QByteArray& Password, bool ShowConfDlg);
    // A store of the session's profile by display name; empty: the default store.
    TMsgStore(std::shared_ptr<IMAPISession> Session, const QString& FileName);
    ~TMsgStore();
    TMsgStore(const TMsgStore&) = delete;
    TMsgStore& operator=(const TMsgStore&) = delete;

    IMsgStore* MsgStore() const { return FMsgStore.get(); }
    const std::shared_ptr<IMsgStore>& MsgStorePtr() const { return FMsgStore; }
    quint32 GetPropertyID(TNamedProperty Property);
    // No bytes when the folder is not found.
    void GetDefaultFolder(TOutlookDefFolder FolderType, TSBinary& EntryID);
    std::shared_ptr<IMAPIFolder> OpenFolder(const TSBinary& EntryID);

    bool StoreCopyID() const { return FStoreCopyID; }
    void SetStoreCopyID(bool Value);
    // The hex entry id of the last message created in the store while
    // StoreCopyID is on; waits at most 10 s for it, then answers empty.
    QString LastCopyIDStr();
    // For the tests of the wait.
    static void SetLastCopyWaitForTesting(int Milliseconds);

private:
    bool OpenFromSession(IMAPISession* Session, const QString& FileName);
    std::shared_ptr<IMsgStore> FMsgStore;
    std::array<quint32, NamedPropertyCount> FPropertiesID{};
    std::shared_ptr<TMAPIAdviseSink> FMAPIAdviseSink;
    quint32 FConnection = 0;
    bool FStoreCopyID = false;
    QString FLastCopyIDStr;
};
