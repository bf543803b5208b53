#pragma once
// The Android server of the sync run: the phone link of TAndroidServer plus
// the program's own item kinds (to-dos, passwords, notes, categories and own
// events, own contacts, attachments), each family held in working lists of
// records that the server owns, the master password check and the field
// cipher of the password family. Created and owned by the Android sync run.

#include "sync/android/AndroidExtRecords.h"
#include "sync/android/AndroidServer.h"

#include <QByteArray>
#include <QHash>
#include <map>

class TAnSNote;
class TAnSNoteSheet;
class TAnSNoteTree;
class TAnSPassGroup;
class TAnSPassword;
class TAnSTask;
class TAnSTaskList;
class TAnSVexaContact;
class TAnSVexaContGroup;
class TAnSVexaEvent;

// An owning list of records of one kind; the record class is cast back at
// the caller, which knows the kind.
class TAnSItemList {
public:
    TAnSItemList() = default;
    TAnSItemList(const TAnSItemList&) = delete;
    TAnSItemList& operator=(const TAnSItemList&) = delete;
    ~TAnSItemList() { Clear(); }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TAnSVexaBaseItem* Item(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    template <class T>
    T* Get(qsizetype Index) const {
        return static_cast<T*>(Item(Index));
    }
    // Returns the position.
    qint32 Add(std::unique_ptr<TAnSVexaBaseItem> Item);
    qsizetype IndexOf(const TAnSVexaBaseItem* Item) const;
    // Takes the record out and frees it.
    void Remove(const TAnSVexaBaseItem* Item);
    void Clear();
    // The first record with that identifier, or null (through an index).
    TAnSVexaBaseItem* FirstWithID(qint64 ID) const;
    // The last record with that identifier, or null (through the index
    // when the identifier is held once, else a walk of the list).
    TAnSVexaBaseItem* LastWithID(qint64 ID) const;
    // A listed record's identifier changed from Old.
    void IDChanged(TAnSVexaBaseItem* Item, qint64 Old);
    const std::vector<std::unique_ptr<TAnSVexaBaseItem>>& Items() const { return FItems; }
    // Puts the records in the order of their positions given (each once).
    void Reorder(const std::vector<size_t>& Order);
    // Moves the record at From to To, the others shifting.
    void Move(qsizetype From, qsizetype To);

private:
    std::vector<std::unique_ptr<TAnSVexaBaseItem>> FItems;
    // The first record of each identifier; rebuilt on the next lookup once
    // a removal, a reordering or a change of identifier may have spoilt it.
    mutable QHash<qint64, TAnSVexaBaseItem*> FFirstByID;
    mutable bool FIndexDirty = false;
    // How many records hold each identifier.
    QHash<qint64, int> FCount;
    void CountID(qint64 ID, int Delta);
};

// The six families of the program's own items.
enum TAnSFamily : quint8 { afTasks, afPasswords, afNotes, afVexaCalendar, afVexaContacts, afAttachments, afFamilyCount };

class TAndroidServerExt : public TAndroidServer {
public:
    TAndroidServerExt();
    ~TAndroidServerExt() override;

    void Start(const QString& SyncDeviceUUID) override;
    // Version information for the app: type 4, id 7.
    void SendVersionInfo() override;

    // The working list of a kind and the family it travels in.
    TAnSItemList& List(TAnSKind Kind) { return FLists[Kind]; }
    const TAnSItemList& List(TAnSKind Kind) const { return FLists[Kind]; }
    static TAnSFamily FamilyOf(TAnSKind Kind);
    // Takes a record over into its kind's list; returns its position.
    qint32 AddRecord(std::unique_ptr<TAnSVexaBaseItem> Record);
    // Takes a record out of its list and frees it, with its pending operations.
    void RemoveRecord(TAnSVexaBaseItem* Record);
    TAnSVexaBaseItem* FindByID(TAnSKind Kind, qint64 ID) const { return FLists[Kind].FirstWithID(ID); }
    // The pending operations of a family: operation number → record (not owned).
    std::map<qint64, TAnSVexaBaseItem*>& Pending(TAnSFamily Family) { return FPending[Family]; }
    // The phone's answer to one pending operation (0: done, else refused).
    void ApplyStatus(TAnSFamily Family, qint64 OpNum, qint32 Code);
    // The pending operations of the note sheets (note family).
    std::map<qint64, TAnSNoteSheet*>& PendingSheets() { return FPendingSheets; }
    // Pending entries of one sheet, or of every sheet of a note, go before it does.
    void ForgetSheet(const TAnSNoteSheet* Sheet);
    void ForgetSheetsOf(const TAnSNote* Note);

    qsizetype VexaCategoriesCount() const { return FLists[akVexaCategory].Count(); }
    TAnSVexaCategory* GetVexaCategory(qsizetype Index) const { return FLists[akVexaCategory].Get<TAnSVexaCategory>(Index); }
    TAnSVexaCategory* VexaCategoryWithID(qint64 ID) const;
    qsizetype VexaContFieldTypesCount() const { return FLists[akVexaContFieldType].Count(); }
    TAnSVexaContFieldType* GetVexaContFieldType(qsizetype Index) const {
        return FLists[akVexaContFieldType].Get<TAnSVexaContFieldType>(Index);
    }
    qsizetype TaskFieldTypesCount() const { return FLists[akTaskFieldType].Count(); }
    TAnSTaskFieldType* GetTaskFieldType(qsizetype Index) const {
        return FLists[akTaskFieldType].Get<TAnSTaskFieldType>(Index);
    }
    qsizetype PassFieldTypesCount() const { return FLists[akPassFieldType].Count(); }
    TAnSPassFieldType* GetPassFieldType(qsizetype Index) const {
        return FLists[akPassFieldType].Get<TAnSPassFieldType>(Index);
    }
    qsizetype AttachmentsCount() const { return FLists[akAttachment].Count(); }
    TAnSAttachment* GetAttachment(qsizetype Index) const { return FLists[akAttachment].Get<TAnSAttachment>(Index); }
    TAnSAttachment* FindAttachmentByID(qint64 ID) const;

    // Each kind's count, record by position and first record of an
    // identifier (null when none), under the names the run's steps use.
    qsizetype TaskListsCount() const { return FLists[akTaskList].Count(); }
    qsizetype TasksCount() const { return FLists[akTask].Count(); }
    qsizetype PassGroupsCount() const { return FLists[akPassGroup].Count(); }
    qsizetype PasswordsCount() const { return FLists[akPassword].Count(); }
    qsizetype NoteTreesCount() const { return FLists[akNoteTree].Count(); }
    qsizetype NotesCount() const { return FLists[akNote].Count(); }
    qsizetype VexaEventsCount() const { return FLists[akVexaEvent].Count(); }
    qsizetype VexaContGroupsCount() const { return FLists[akVexaContGroup].Count(); }
    qsizetype VexaContactsCount() const { return FLists[akVexaContact].Count(); }
    TAnSTaskList* GetTaskList(qsizetype Index) const;
    TAnSTask* GetTask(qsizetype Index) const;
    TAnSTaskFieldType* GetTaskFieldTypes(qsizetype Index) const { return GetTaskFieldType(Index); }
    TAnSPassGroup* GetPassGroup(qsizetype Index) const;
    TAnSPassword* GetPassword(qsizetype Index) const;
    TAnSPassFieldType* GetPassFieldTypes(qsizetype Index) const { return GetPassFieldType(Index); }
    TAnSNoteTree* GetNoteTree(qsizetype Index) const;
    TAnSNote* GetNote(qsizetype Index) const;
    TAnSVexaCategory* GetVexaCategories(qsizetype Index) const { return GetVexaCategory(Index); }
    TAnSVexaEvent* GetVexaEvents(qsizetype Index) const;
    TAnSVexaContGroup* GetVexaContGroups(qsizetype Index) const;
    TAnSVexaContact* GetVexaContact(qsizetype Index) const;
    TAnSVexaContFieldType* GetVexaContFieldTypes(qsizetype Index) const { return GetVexaContFieldType(Index); }
    TAnSTask* TaskWithID(qint64 ID) const;
    TAnSPassword* PasswordWithID(qint64 ID) const;
    TAnSNote* NoteWithID(qint64 ID) const;
    TAnSVexaEvent* VexaEventWithID(qint64 ID) const;
    TAnSVexaContact* VexaContactWithID(qint64 ID) const;
    TAnSAttachment* AttachmentWithID(qint64 ID) const { return FindAttachmentByID(ID); }
    TAnSVexaCategory* FindVexaCategoryByID(qint64 ID) const { return VexaCategoryWithID(ID); }
    TAnSVexaContGroup* FindVexaContGroupByID(qint64 ID) const;

    // Event records of the program's own calendar point at categories by
    // identifier; a category that goes leaves them with -1 through this seam
    // (set by the event records' unit), marked changed when the phone
    // confirmed the delete (Confirmed).
    std::function<void(qint64 CategoryID, bool Confirmed)> OnCategoryDropped;

    // The batch a record's Store or Delete starts outside a batch: the
    // family's batch store, unless a caller that runs the batches itself
    // takes them over here.
    std::function<void(TAnSFamily Family, bool ClearErrors)> OnBatchStore;
    void BatchStore(TAnSFamily Family, bool ClearErrors);

    // The master password (UTF-8 text) and its check.
    const QString& MasterPassword() const { return FMasterPassword; }
    // A different value clears MasterPasswordChecked.
    void SetMasterPassword(const QString& Value);
    bool MasterPasswordChecked() const { return FMasterPasswordChecked; }
    bool NotSetMasterPass() const { return FNotSetMasterPass; }
    TNotifyEvent OnWrongMasterPassword;
    // Runs the check of one check text; false when the user gave up (the
    // master password emptied after the prompt). Raises "Wrong password"
    // without a handler.
    bool CheckMasterPassword(const QString& CheckText);
    QString Encrypt(const QString& Password, const QString& Decrypted) const;
    QString Decrypt(const QString& Password, const QString& Encrypted) const;

    // Information passes: the family's lists and pending operations are
    // emptied and the short records requested.
    void GetTasksInfo();
    void GetPasswordsInfo();
    void GetNotesInfo();
    void GetVexaCalendarInfo();
    void GetVexaContactsInfo();
    void GetAttachmentsInfo();
    // Full records by identifier: "none" (all, the lists emptied first),
    // "next" (the next page of the last list) or identifiers with commas,
    // sent 50 to a request.
    void GetTasks(const QString& TaskIDs);
    void GetPasswords(const QString& PassIDs);
    void GetNotes(const QString& NoteIDs, const QString& SheetIDs);
    void GetVexaCalendar(bool CategoriesOnly, const QString& EventIDs);
    void GetVexaContacts(const QString& ContactIDs);
    void GetAttachments(const QString& AttachmentIDs);
    void GetFamily(TAnSFamily Family, const QString& IDs, const QString& SheetIDs = QStringLiteral("none"));

    // Sends the marked records of a family in batches of 50 operations and
    // waits until the phone answered them all.
    void BatchStoreTasks(bool ClearErrors) { BatchStoreFamily(afTasks, ClearErrors); }
    void BatchStorePasswords(bool ClearErrors) { BatchStoreFamily(afPasswords, ClearErrors); }
    void BatchStoreNotes(bool ClearErrors) { BatchStoreFamily(afNotes, ClearErrors); }
    void BatchStoreVexaCalendar(bool ClearErrors) { BatchStoreFamily(afVexaCalendar, ClearErrors); }
    void BatchStoreVexaContacts(bool ClearErrors) { BatchStoreFamily(afVexaContacts, ClearErrors); }
    void BatchStoreAttachments(bool ClearErrors) { BatchStoreFamily(afAttachments, ClearErrors); }
    void BatchStoreFamily(TAnSFamily Family, bool ClearErrors);

    // The types 8 to 25; the others go to the phone-native handling. A
    // message is read whole before anything of it is applied: one that
    // fails changes no list, record or pending entry.
    bool ParseData(const QString& Data) override;

    // A record of no list for an element of the kind; null for a kind whose
    // record class this build lacks (its elements are passed over).
    std::unique_ptr<TAnSVexaBaseItem> NewDetachedRecord(TAnSKind Kind);

    // Per family (TAnSFamily): the answer is complete; each record read
    // (count so far, announced total); each batch built (operations of the
    // item phase sent so far, records to send); every operation answered.
    TNotifyEvent OnReceived[afFamilyCount];
    TAnSOnItemsTransfered OnReceivedCount[afFamilyCount];
    TAnSOnItemsTransfered OnSentCount[afFamilyCount];
    TNotifyEvent OnStatusesReceived[afFamilyCount];
    qint32 TotalCount(TAnSFamily Family) const { return FTotal[Family]; }
    qint32 TransferedCount(TAnSFamily Family) const { return FTransfered[Family]; }
    qint32 SentCount(TAnSFamily Family) const { return FSent[Family]; }
    qint32 TotalTasksCount() const { return FTotal[afTasks]; }
    qint32 TotalPasswordsCount() const { return FTotal[afPasswords]; }
    qint32 TotalNotesCount() const { return FTotal[afNotes]; }
    qint32 TotalVexaEventsCount() const { return FTotal[afVexaCalendar]; }
    qint32 TotalVexaContactsCount() const { return FTotal[afVexaContacts]; }
    qint32 TotalAttachmentsCount() const { return FTotal[afAttachments]; }
    bool OnlyInfoRequested() const { return FOnlyInfoRequested; }
    bool VexaCategoriesOnly() const { return FVexaCategoriesOnly; }
    const QStringList& ReqItemsList() const { return FReqItemsList; }
    const QStringList& ReqItemsList2() const { return FReqItemsList2; }
    // Status commands in a row that answered none of a family's pending
    // operations before the batch gives them up.
    static constexpr int SilentStatusRounds = 3;

    const QString& VexaWinVersion() const { return FVexaWinVersion; }
    void SetVexaWinVersion(const QString& Value) { FVexaWinVersion = Value; }
    bool DontSyncAttachments() const { return FDontSyncAttachments; }
    void SetDontSyncAttachments(bool Value) { FDontSyncAttachments = Value; }

protected:
    // Password messages (types 11 and 13) show "***" for the check text and
    // the enciphered fields: the check phrase is known, so the enciphered
    // text would give the master password away.
    QString FullLogText(const QString& Text) const override;

private:
    struct TExtMessage;
    // Reads the message whole into M (false: the master password check
    // failed); changes no list.
    bool ScanExtMessage(const QString& Text, TExtMessage& M);
    // Applies what the message asked for, in order, into the lists, counts
    // and pending operations; true when the user cancelled on the way.
    // Answered counts the pending operations it settled.
    bool ApplyExtMessage(TExtMessage& M, size_t& Answered);
    void ClearFamily(TAnSFamily Family);
    void ApplySheetStatus(qint64 OpNum, qint32 Code);
    size_t PendingCount(TAnSFamily Family) const;
    bool IsPending(TAnSFamily Family, qint64 OpNum) const;
    // The sheet phase of the note batch: sheets with an operation to send,
    // at most the operations left and about a megabyte of content.
    int AddSheetsToBatch(TXMLNode* Command, int OpsLeft);
    void SortByLevel(TAnSKind Kind);

    TAnSItemList FLists[akKindCount];
    qint32 FTransfered[afFamilyCount] = {};
    qint32 FTotal[afFamilyCount] = {};
    qint32 FSent[afFamilyCount] = {};
    qint32 FSentTotal[afFamilyCount] = {};
    int FSilentRounds[afFamilyCount] = {};
    bool FOnlyInfoRequested = false;
    bool FVexaCategoriesOnly = false;
    QStringList FReqItemsList2;
    // The family whose identifiers FReqItemsList holds: another family's
    // answer ends without taking that family's pages.
    int FReqFamily = -1;
    std::map<qint64, TAnSVexaBaseItem*> FPending[afFamilyCount];
    std::map<qint64, TAnSNoteSheet*> FPendingSheets;
    QString FMasterPassword;
    bool FMasterPasswordChecked = false;
    bool FNotSetMasterPass = false;
    QString FVexaWinVersion;
    bool FDontSyncAttachments = false;
};
