#pragma once
// The containers and field definitions the app's to-dos, notes and
// passwords point to: to-do lists (pairing rows -5), note trees (-8), to-do
// field types (-17), password field types (-18) and password groups (-16).
// Each is one pass of the reconcile engine over the pairing rows, the
// phone's records and the database's (AnSContainers::RunPass).

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>

class TAndroidSync;
class TAnSVexaBaseItem;
class TPassGroup;
class TAnSPassGroup;
class TSyncInfoList;
class TTreeInfo;
class TBaseField;
struct TAnSPassStamps;

// Each pass loads its pairing rows into the list given and leaves them
// there for the kind's steps; the phone's batch and the store of the rows
// waiting for it follow (AndroidContainerPass.h), with what the pass left
// in Left (TAndroidSync::StorePassRows).
void AutoSyncToDoList(TAndroidSync& Run, TSyncInfoList& ListSyncInfo, TAnSPassStamps* Left = nullptr);
void AutoSyncNoteTree(TAndroidSync& Run, TSyncInfoList& TreeSyncInfo, TAnSPassStamps* Left = nullptr);
void AutoSyncToDoField(TAndroidSync& Run, TSyncInfoList& SyncInfo, TAnSPassStamps* Left = nullptr);
void AutoSyncPassField(TAndroidSync& Run, TSyncInfoList& SyncInfo, TAnSPassStamps* Left = nullptr);
// Runs inside the password kind's transaction; PassSyncInfo are the
// entries' rows (-7) of this run.
void AutoSyncPassGroup(TAndroidSync& Run, TSyncInfoList& SyncInfo, TSyncInfoList& PassSyncInfo,
                       TAnSPassStamps* Left = nullptr);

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
