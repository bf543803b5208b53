#pragma once
// Note icons, note trees (and the containers of the same shape, to-do
// lists), notes with their sticky-note state, and the notes' tabs with
// their anchors, between the two databases of a run.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class TDB;
class TDBSyncRun;
class TNote;
class TNoteIcon;
class TNoteIconList;
class TNoteTab;
class TPicture;
class TSyncInfoList;
class TTreeInfo;
class TTreeInfoList;

// The whole MD5 digest of the picture's 32-bit pixels (a JPEG drawn first);
// empty without a picture. Compared within one run only, never stored.
QByteArray IconFingerprint(const TPicture& Picture);
// Picture, index, last use and stamp; nothing while icons are read-only.
void CopyNoteIcon(TNoteIcon& Source, TNoteIcon& Target);
// Icons pair by picture, or by identifier when they have none. Ends
// committed or rolled back.
void SyncNoteIcons(TDB& First, TDB& Second, TSyncInfoList& Pairs, quint8 Direction, bool DeleteItems);

// The same name, and both on the local account or on paired profiles.
bool SameTreeInfo(TTreeInfo& Second, TTreeInfo& First, const TSyncInfoList* ProfilePairs);
// A limited run passes the first's containers taking part as TreeIDs.
// False when cancelled.
bool SyncTreeInfos(TDBSyncRun& Run, TSyncInfoList& TreePairs, TTreeInfoList& FirstList, TTreeInfoList& SecondList,
                   const QString& TreeIDs);
bool SyncNoteTrees(TDBSyncRun& Run, const QString& TreeIDs);

// The same title, the trees paired and the parents paired (or both none).
bool SameNote(TNote& Second, TNote& First, const TSyncInfoList& TreePairs, const TSyncInfoList& NotePairs);
// The same name under paired notes.
bool SameNoteTab(TNoteTab& Second, TNoteTab& First, const TSyncInfoList& NotePairs);

// Trees, notes, tabs with anchors, then the notes' attachments.
void SyncNotes(TDBSyncRun& Run);
