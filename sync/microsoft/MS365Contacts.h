#pragma once
// The contact step of a Microsoft 365 sync run and its conversions: the
// contacts of the default contact folder against the contacts of the item
// account. Runs in write transaction 1 (committed here when it opened it);
// Rows is left for the caller's Store after the conflicts.

#include "core/items/SyncProfile.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TContact;
class TContactFieldList;
class TContactList;
class TOCContact;
class TOutlookCom;
class TSyncInfoList;
struct TOCAddress;

namespace MS365Sync {

class TDeltaTokens;
struct TSyncItems;

// The five fields from FirstField on; none clears them.
void SetAddressFields(TContact& Contact, const TOCAddress* Address, qint32 FirstField);
// None when all five are empty.
std::unique_ptr<TOCAddress> AddressFromFields(TContact& Contact, qint32 FirstField);
// The first enabled e-mail field at StartIndex or later named Name; -1 when none.
qsizetype FindEmailField(const TContactFieldList& Fields, const QString& Name, qsizetype StartIndex);
// Groups none leaves the group names alone.
void RemoteContactToLocal(TOCContact& Contact, TContact& LocalContact, TContactList* Groups,
                          const TSyncInfoList& Rows);
void LocalContactToRemote(TContact& LocalContact, TOCContact& Contact);
// Same first name, last name and company.
bool SameContact(const TOCContact& Contact, TContact& LocalContact);
// The contacts through the reconcile pass, in one write transaction with
// their pairs; the conflicts go to Conflicts. False when cancelled (nothing
// of the step stored).
bool SyncContacts(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
                  TContactList& Contacts, TContactList& Groups, TSyncInfoList& Rows, bool DeleteItems,
                  std::vector<TSyncItems>& Conflicts, TDeltaTokens& Tokens);
void ApplyContactConflicts(TDB& DB, qint32 idDevice, TOutlookCom& Client, TContactList& Groups,
                           TSyncInfoList& Rows, std::vector<TSyncItems>& Conflicts);

} // namespace MS365Sync
