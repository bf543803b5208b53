#pragma once
// "whoami_and_permissions": who the AI user is, its rights preset, what it
// may read and write per module, the containers it can see and use (with
// the default each write tool picks), and which of them are synchronised
// with Google. The answer is what a client uses to choose ids for the
// other tools.

#include "ai/server/AIListFilter.h"
#include "ai/server/AIPipe.h"
#include "ai/server/AIToolPipeline.h"

#include <QString>
#include <memory>
#include <vector>

class IAIMailSource;
class IAISyncSource;
struct TAISyncAccount;

// Calendar, tasks and notes can be written by AI tools; contacts and mail not.
bool AIModuleWritable(TAIToolModule Module);
bool AIModuleWritable(TAIFilterModule Module);
QString AIToolModuleName(TAIToolModule Module);

struct TAIWhoamiRights {
    QString Preset;
    struct TPair {
        bool Read = false;
        bool Write = false;
    };
    TPair Contacts, Calendar, Tasks, Notes, Mail;
};

// One container a write tool could use.
struct TAIContainerChoice {
    qint32 DisplayIndex = 0;
    QString Name;
    qint64 IdItem = 0;
    bool Writable = false;
};

// The writable container with the preferred id (when not 0), else the
// writable one first by display index, name in natural order and id; -1
// when none is writable. Answers an index into Choices.
qsizetype ChooseDefaultContainer(const std::vector<TAIContainerChoice>& Choices, qint64 PreferredId);

struct TAISyncWhoamiEntry {
    TAIToolModule Module = atmNone;
    QString Service;
    QString Direction;

    bool operator==(const TAISyncWhoamiEntry&) const = default;
};

// The Google profiles' entries per module, each distinct entry once.
std::vector<TAISyncWhoamiEntry> AIWhoamiSyncEntries(const std::vector<TAISyncAccount>& Accounts, int EnabledMask);

void WhoamiHandler(TAIToolContext& Context, TAIToolResponse& Response, IAISyncSource* SyncSource,
                   const TAIPipeLogProc& Log, IAIMailSource* MailSource);
void AIToolWhoamiAdd(TAIToolCatalog& Catalog, std::shared_ptr<IAISyncSource> SyncSource, TAIPipeLogProc Log,
                     std::shared_ptr<IAIMailSource> MailSource);
