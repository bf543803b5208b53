#pragma once
// Outlook items and the program's: the snapshot of a folder's items, the
// check that Outlook data can be reached at all, and one reader and one
// writer per kind (contacts, appointments, tasks, sticky notes). A reader
// fills an item the caller created in its list; a writer saves the Outlook
// item and answers its own entry id.

#include "core/utils/DateTime.h"
#include "sync/outlook/OutlookStore.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class TCategoryList;
class TContact;
class TContactList;
class TNote;
class TTask;
class TToDo;

// One item of a folder snapshot.
class TOutlItemInfo {
public:
    TOutlItemInfo(const TSBinary& EntryID, TOutlookItemType ItemType, TDateTime LastModificationTime,
                  bool Private);
    TSBinary FItemID;
    QString FItemIDStr;
    TOutlookItemType FItemType;
    TDateTime FLastModificationTime;
    bool FPrivate;
};

class TOutlItemInfoList {
public:
    int Count() const { return int(FItems.size()); }
    TOutlItemInfo* Get(int Index) const { return FItems.at(size_t(Index)).get(); }
    IMAPIFolder* Folder() const { return FFolder.get(); }
    // The items of Folder whose kind bit is in LoadItems.
    void LoadFromFolder(TMsgStore& MsgStore, std::shared_ptr<IMAPIFolder> Folder,
                        TOutlookItemTypes LoadItems);
    // By the last 8 characters of an entry id text; the highest index.
    int IndexOfItemInfo(const QString& ItemIDStr) const;
    // Deletes the Outlook item (unless it is private and private items are
    // not exported) and drops the entry.
    void Delete(int Index);
    // Drops the entry only.
    void Remove(int Index) {
        FItems.erase(FItems.begin() + Index);
        FIndexBuilt = false;
    }

private:
    std::vector<std::unique_ptr<TOutlItemInfo>> FItems;
    std::shared_ptr<IMAPIFolder> FFolder;
    // Identity -> highest index, built on the first look-up.
    mutable QHash<QString, int> FIndex;
    mutable bool FIndexBuilt = false;
};

// Whether any Outlook store or profile can be reached; false on any failure.
bool CheckOutlookStores();

// The contact properties of the store, in the order the contact mapping uses.
std::vector<quint32> ResolveContactProperties(TMsgStore& Store);

void ReadOutlookContact(TMsgStore& Store, IMAPIFolder* Folder, const TSBinary& EntryID, TContact& Contact,
                        TContactList* Groups);
TSBinary WriteOutlookContact(TContact& Contact, TMsgStore& Store, IMAPIFolder* Folder,
                             const TSBinary* EntryID);
void ReadOutlookAppointment(TMsgStore& Store, IMAPIFolder* Folder, const TSBinary& EntryID, TTask& Event,
                            TCategoryList& Categories);
TSBinary WriteOutlookAppointment(TTask& Event, TMsgStore& Store, IMAPIFolder* Folder,
                                 const TSBinary* EntryID);
void ReadOutlookTask(TMsgStore& Store, IMAPIFolder* Folder, const TSBinary& EntryID, TToDo& ToDo,
                     TCategoryList& Categories);
TSBinary WriteOutlookTask(TToDo& ToDo, TMsgStore& Store, IMAPIFolder* Folder, const TSBinary* EntryID);
void ReadOutlookStickyNote(TMsgStore& Store, IMAPIFolder* Folder, const TSBinary& EntryID, TNote& Note);
TSBinary WriteOutlookStickyNote(TNote& Note, TMsgStore& Store, IMAPIFolder* Folder, const TSBinary* EntryID);

// Whole task dates kept as midnight UTC.
TDateTime DateToOutlookTaskDate(TDateTime Date);
TDateTime OutlookTaskDateToDate(TDateTime Value);
