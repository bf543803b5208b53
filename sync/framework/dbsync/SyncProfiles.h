#pragma once
// Three small kinds of the database-to-database run that are no items:
// the sync profiles, the templates and the OpenPGP key rows. Each pairs,
// copies and deletes like the mail configuration, stores both lists and
// then its pair rows.

#include "core/items/SyncInfo.h"

#include <QtGlobal>

class TDB;

// Server profiles (whose runs are such runs themselves) take no part. A
// copied profile carries its secrets; the destination files them by its own
// rule. A deleted profile goes with what it made, in one transaction.
void SyncProfiles(TDB& First, TDB& Second, TSyncInfoList& ProfilePairs, quint8 Direction, bool DeleteItems,
                  TSyncType SyncType);
// To-do and event templates name their category through the category pairs
// ("0" without a partner).
void SyncTemplates(TDB& First, TDB& Second, const TSyncInfoList* CategoryPairs, quint8 Direction, bool DeleteItems,
                   TSyncType SyncType);
// Keys pair by their key id; public and private data travel whole.
void SyncPGPKeys(TDB& First, TDB& Second, quint8 Direction, bool DeleteItems, TSyncType SyncType);
