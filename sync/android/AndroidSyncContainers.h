#pragma once
// The containers and field definitions the app's to-dos, notes and
// passwords point to: to-do lists (pairing rows -5), note trees (-8), to-do
// field types (-17), password field types (-18) and password groups (-16).
// Each is one single pass over the pairing rows, the phone's records and
// the database's; they share one skeleton and differ in the table of
// TAnSContainerKind.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

class TAndroidSync;
class TAnSVexaBaseItem;
class TPassGroup;
class TAnSPassGroup;
class TSyncInfoList;
class TTreeInfo;
class TBaseField;

// One database side entry of a container step: a list, tree, group or
// field definition, seen through what the skeleton needs of it.
struct TAnSContainerEntry {
    void* Item = nullptr;
    qint64 ID = 0;
};

struct TAnSContainerKind {
    qint32 Key = 0;
    QString Start, DbCount, PhoneCount, DbDelete, PhoneDelete, StoreText, End;
    // Field definitions: found among all definitions, no may-be-exported
    // tests, "ItemInfoCount=" logged, ContFieldReadOnly honoured.
    bool Fields = false;
    bool OwnTransaction = true;
    bool ReadOnlyDefinitions = false;
    std::vector<TAnSVexaBaseItem*> Phone;
    std::vector<TAnSContainerEntry> Items;
    std::function<QString(void*)> Name;
    std::function<TDateTime(void*)> LastChanged;
    std::function<bool(void*)> CanExport;
    // Step 3: may go to the phone as new.
    std::function<bool(void*)> NewCandidate;
    std::function<void(void*)> DeleteLocal;
    // A new database entry for the phone record (null: none made).
    std::function<void*(TAnSVexaBaseItem&)> AddLocal;
    std::function<qint64(void*)> IDOf;
    std::function<TAnSVexaBaseItem*()> NewPhone;
    std::function<void(void*, TAnSVexaBaseItem&)> ToPhone;
    std::function<void(TAnSVexaBaseItem&, void*)> FromPhone;
    std::function<void()> StoreList;
};

// The skeleton: pairing rows, new database entries, phone records, new
// entries left, store. SyncInfo is loaded here and left filled.
void AutoSyncContainer(TAndroidSync& Run, TSyncInfoList& SyncInfo, TAnSContainerKind& Kind);

void AutoSyncToDoList(TAndroidSync& Run, TSyncInfoList& ListSyncInfo);
void AutoSyncNoteTree(TAndroidSync& Run, TSyncInfoList& TreeSyncInfo);
void AutoSyncToDoField(TAndroidSync& Run, TSyncInfoList& SyncInfo);
void AutoSyncPassField(TAndroidSync& Run, TSyncInfoList& SyncInfo);
// Runs inside the password kind's transaction; PassSyncInfo are the
// entries' rows (-7) of this run.
void AutoSyncPassGroup(TAndroidSync& Run, TSyncInfoList& SyncInfo, TSyncInfoList& PassSyncInfo);

// The copies of lists and trees.
void CopyTreeToPhone(TTreeInfo& Tree, TAnSVexaBaseItem& Phone);
void CopyTreeFromPhone(TAnSVexaBaseItem& Phone, TTreeInfo& Tree);
// The copies of field definitions.
void CopyFieldToPhone(TBaseField& Field, TAnSVexaBaseItem& Phone);
void CopyFieldFromPhone(TAnSVexaBaseItem& Phone, TBaseField& Field);
// The copies of password groups: the parent through the group rows, the
// members through the entry rows. Members the other side cannot hold (no
// pairing) are kept on the receiving side.
void CopyPassGroupToPhone(TPassGroup& Group, TAnSPassGroup& Phone, const TSyncInfoList& GroupRows,
                          const TSyncInfoList& EntryRows);
void CopyPassGroupFromPhone(TAnSPassGroup& Phone, TPassGroup& Group, const TSyncInfoList& GroupRows,
                            const TSyncInfoList& EntryRows, qint32 SyncVersion);
