#pragma once
// The one reference-counted log-on of the process to the registered store
// provider, under the scratch profile its callers name ("VexaProfile"), and
// the profile and store lists of the dialogs. The module state is guarded by
// one lock: the sync thread and the user-interface thread may both log on.

#include "sync/outlook/MapiStore.h"

#include <QString>
#include <QStringList>
#include <memory>

// True when a store provider is registered (and then held).
bool LoadMAPI();
void UnloadMAPI();
// Where the provider library lives; there is none to find here.
QString GetOutlookMAPIPath();

// The scratch profile every caller logs on with.
inline const char* const OutlookScratchProfile = "VexaProfile";

// Raises on failure (the count is then unchanged). Later calls only count.
void MAPILogOn(const QString& ProfileName);
// The last one tears down and, with DeleteProfile, deletes the profile.
void MAPILogOff(bool DeleteProfile);
int MAPILogOnCount();

void ListMAPIProfiles(QStringList& List, int& DefaultIndex);
// Never raise.
void ListProfileStores(const QString& ProfileName, QStringList& List, int& DefaultIndex);
void ListDefaultStores(QStringList& List, int& DefaultIndex, bool WithNames);
QString DefaultStorePath();

// The shared objects of the log-on (empty when there is none).
std::shared_ptr<IMAPISession> MAPISession();
std::shared_ptr<IProfAdmin> MAPIProfAdmin();
// A further session of the provider (the sync's log-on to a user profile).
HRESULT MAPILogonEx(const QString& ProfileName, quint32 Flags, std::shared_ptr<IMAPISession>& Session);

// On the user-interface thread only: lets it handle pending events.
void ProcessUIEvents();
