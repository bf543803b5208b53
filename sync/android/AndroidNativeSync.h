#pragma once
// The phone's own address book against the database's contacts and groups
// of account 1: phone changes are found by a content hash kept in the
// pairing row, field values travel through one fixed table.

#include "sync/android/AndroidSyncKinds.h"

#include <QtGlobal>

class TAndroidServer;
class TAndroidSync;
class TAnSContGroup;
class TAnSContact;
class TContact;
class TContactList;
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
bool SameNativeContact(TContact& Contact, const TAnSContact& Phone);
void CopyNativeGroupFromPhone(TAnSContGroup& Phone, TContact& Group, TAndroidServer& Server,
                              TSyncInfoList& ContSyncInfo);
void CopyNativeGroupToPhone(TContact& Group, TAnSContGroup& Phone, TAndroidServer& Server,
                            TSyncInfoList& ContSyncInfo);
qint32 NativeGroupHash(const QString& Name);

void AutoSyncContacts(TAndroidSync& Run, TContactList& Contacts, TSyncInfoList& ContSyncInfo,
                      AndroidSync::TNotSynced& NotSynced);
void SyncContacts(TAndroidSync& Run, TContactList& Contacts, TSyncInfoList& ContSyncInfo,
                  AndroidSync::TNotSynced& NotSynced);
void AutoSyncGroup(TAndroidSync& Run, TSyncInfoList& GrSyncInfo, TSyncInfoList& ContSyncInfo);
// The whole phone-native contact kind of a run, up to the next kind.
void SyncNativeContacts(TAndroidSync& Run);
