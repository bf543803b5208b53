#pragma once
// The note kind of the Android run: note trees (pairing rows -8), the notes
// of account 1's trees (-9) and their tabs (-10) against the phone notes'
// sheets, both on the reconcile engine, the sheets' formatted text converted
// between the tab's RTF and the sheet's HTML with its pictures.

#include "core/platform/VexaError.h"
#include "sync/android/AndroidSyncKinds.h"

#include <QString>

class TAndroidSync;
class TAnSNote;
class TAnSNoteSheet;
class TNote;
class TNoteTab;
struct TAndroidKindSteps;

// A sheet new on the phone whose note has no pairing, or a tab new in the
// database whose note has none: nothing more of the kind is stored.
class ENoteTabSyncError : public EVexaError {
public:
    ENoteTabSyncError();
};

void CopyNoteFromPhone(TAndroidSync& Run, TAnSNote& Phone, TNote& Note, bool Temporary = false);
void CopyNoteToPhone(TAndroidSync& Run, TNote& Note, TAnSNote& Phone);
// The tab's contents from the sheet; the tab's formatted text is read first
// so that a store never writes a page without the formatted text it had.
void CopySheetToTab(TAndroidSync& Run, TAnSNoteSheet& Sheet, TNoteTab& Tab);
void CopyTabToSheet(TAndroidSync& Run, TNoteTab& Tab, TAnSNoteSheet& Sheet);
// The phone note's place for the conflict list: "\" at the top, the
// parent's path and title otherwise, empty when the parent is unknown.
QString AnSPhoneNotePath(TAndroidSync& Run, const TAnSNote& Note);

void InstallAndroidNoteSteps(TAndroidKindSteps& Steps);
