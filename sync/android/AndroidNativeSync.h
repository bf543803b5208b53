#pragma once
// The phone's own address book against the database's contacts and groups
// of account 1: phone changes are found by a content hash kept in the
// pairing row, field values travel through one fixed table.

#include "sync/android/AndroidSyncKinds.h"

#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

class TAndroidServer;
class TAndroidSync;
class TAnSContGroup;
class TAnSContact;
class TContact;
class TContactList;
struct TNativeRun;
class TSyncInfoList;

// One row of the field table: a database field and the phone element.
enum TNativeElement : quint8 { neText, nePhone, neEMail, neAddress, neIM, neURL, neBirthday };
struct TNativeField {
    qint32 idField;
    TNativeElement Element;
    // The label (phones, e-mails, addresses, URLs), the service name (IM)
    // or, for texts, which member of the contact.
    const char16_t* Label;
};
extern const TNativeField NativeFieldTable[];
extern const int NativeFieldCount;

// The birthday of a phone date entry ("--05-17" has no year: 1900); false
// when it does not read as a date.
bool NativeBirthday(const QString& Text, TDateTime& Date);

// DefineFields false: a phone label the user typed fills only a custom phone
// field that exists already (a run that writes only to the phone defines
// nothing here).
void CopyNativeContactFromPhone(TAnSContact& Phone, TContact& Contact, bool WithPhoto, bool DefineFields = true);
void CopyNativeContactToPhone(TContact& Contact, TAnSContact& Phone);
// The content hash of a phone contact as the database would keep it (never
// 0); Temp holds the temporary contact (the list of the contacts' fields).
qint32 NativeContactHash(TAnSContact& Phone, TContactList& Temp, bool DefineFields = true);
// NativeContactHash for many records: the values the copy would give the
// fields are read from the record and hashed at the fields' places, without
// a contact per record. A record or field list the shortcut cannot stand
// for (labels typed on the phone, a value for a field switched off, fields
// shown otherwise than stored) is hashed by NativeContactHash itself.
class TNativeHasher {
public:
    TNativeHasher(TContactList& Temp, bool DefineFields);
    qint32 Hash(TAnSContact& Phone);

private:
    void Layout();
    struct TSlot {
        qint32 idField = 0;
        // The field's place; -1 not in the list, -2 switched off.
        qsizetype Index = -1;
        bool Date = false;
    };
    TContactList& FTemp;
    bool FDefine;
    bool FFast = false;
    qsizetype FCount = -1, FEnabled = -1;
    // Per enabled field: "id:" and what an empty contact shows there.
    std::vector<QString> FPrefix, FEmpty, FShown;
    // Per field of the table (addresses: five), in the copy's order.
    std::vector<TSlot> FSlots;
    std::vector<QString> FValues;
};
bool SameNativeContact(TContact& Contact, const TAnSContact& Phone);
void CopyNativeGroupFromPhone(TAnSContGroup& Phone, TContact& Group, TAndroidServer& Server,
                              TSyncInfoList& ContSyncInfo);
void CopyNativeGroupToPhone(TContact& Group, TAnSContGroup& Phone, TAndroidServer& Server,
                            TSyncInfoList& ContSyncInfo);
qint32 NativeGroupHash(const QString& Name);

// The phone-native kind of a run on the reconcile engine. The contacts'
// pass pairs the phone's contacts with the database's (a phone change is
// found by the content hash in the pairing row), copies, deletes, stores
// the contacts with the pairings of what came from the phone, sends the
// batch and then stores the pairings of what went; the conflicts it found
// are answered in the sync window afterwards; the groups' pass follows.
class TNativeContactsSync {
public:
    explicit TNativeContactsSync(TAndroidSync& Run);
    ~TNativeContactsSync();
    TNativeContactsSync(const TNativeContactsSync&) = delete;
    TNativeContactsSync& operator=(const TNativeContactsSync&) = delete;

    // The batch to the phone after each pass and after the answers; unset:
    // the server's contact batch.
    void SetBatch(std::function<void()> Batch);
    // The contacts' pass over Contacts (loaded here: account 1) and Rows;
    // false when the run was cancelled (nothing stored).
    bool SyncContacts(TContactList& Contacts, TSyncInfoList& Rows);
    // The conflicts of the contacts' pass shown, the answers applied,
    // stored and sent; false when the run was cancelled meanwhile.
    bool SettleConflicts();
    // The groups' pass over Groups (a group list, loaded here) and
    // GroupRows; the members are told by the contacts' pairings.
    bool SyncGroups(TContactList& Groups, TSyncInfoList& GroupRows, TSyncInfoList& ContactRows);
    // The pairings the passes copied (marked changed) and the conflicts found.
    int Copied() const;
    size_t ConflictCount() const;

private:
    std::unique_ptr<TNativeRun> F;
};

// The whole phone-native contact kind of a run, up to the next kind.
void SyncNativeContacts(TAndroidSync& Run);
