#pragma once
// The mail configuration between two program databases: accounts, their
// identities and outgoing servers, the lists of POP3 messages already
// received, the folders of all accounts and the mail rules. Messages rest
// on these pairs: a copied message names the partner folder and account.

#include "core/items/SyncInfo.h"

#include <QtGlobal>

class TDB;
class TMailAccountList;
class TMailIdentityList;

// Identities, SMTP servers, accounts and the identity re-linking are made
// in memory, then stored with their pair rows in one write transaction per
// database (the side without the rows committed first), or not at all.
// Then the received lists and the identities' attachments. Raises
// "Identity sync error." when a copied identity's account has no partner.
// The two lists are loaded here and stay loaded for the caller.
void SyncMailAccounts(TDB& First, TDB& Second, TSyncInfoList& AccountPairs, TMailAccountList& FirstAccounts,
                      TMailAccountList& SecondAccounts, quint8 Direction, bool DeleteItems, TSyncType SyncType);

// Per paired account, a UIDL only one side has goes over (with its date) or,
// with the delete flag one way, is deleted from that account alone.
void SyncReceivedMessageLists(TDB& First, TDB& Second, const TSyncInfoList& AccountPairs,
                              TMailAccountList& FirstAccounts, TMailAccountList& SecondAccounts, quint8 Direction,
                              bool DeleteItems);

// SyncMailAccounts on two lists of its own, then the folders of all
// accounts, parents before children; stores the folders, then FolderPairs.
void SyncMailFolders(TDB& First, TDB& Second, TSyncInfoList& FolderPairs, TSyncInfoList& AccountPairs,
                     quint8 Direction, bool DeleteItems, TSyncType SyncType);

// The rules with their conditions and actions (action folders mapped
// through FolderPairs, 0 unpaired); its own pair list of kind 15.
void SyncMailRules(TDB& First, TDB& Second, const TSyncInfoList& FolderPairs, quint8 Direction, bool DeleteItems,
                   TSyncType SyncType);
