#pragma once
// The password store of a Google profile against the enciphered password
// document on the account's Drive ("Vexa_Passwords.json.encr" in the folder
// "VexaPlanner" at the Drive root): the field-definition, entry and group
// passes (pairs of kind -11, -9 and -10, remote keys the document's own
// numbers; conflict records of the entries carry the document's password),
// the converters of both directions, and the whole Drive step of a run
// (find or make the folder, download and decipher, ask for the master
// password until it fits, run the passes, encipher and upload).

#include "core/items/SyncProfile.h"
#include "core/platform/VexaError.h"
#include "sync/google/GoogleSyncItems.h"

#include <QSet>
#include <QString>
#include <functional>
#include <vector>

class TDB;
class TGoogleDrive;
class TPassEntry;
class TPassEntryField;
class TPassEntryFieldList;
class TPassEntryList;
class TPassGroup;
class TPassParser;
class TPPAdditionalType;
class TPPGroup;
class TPPPassword;
class TSyncInfoList;
class TSynchrThread;

// Asks for the master password of the password document on the
// user-interface thread (language text 4289, the program's password
// prompt). Password is the answer, empty when cancelled.
class TInputPassword {
public:
    QString Password;
    void InputPassword();
};

namespace GoogleSync {

inline constexpr qint32 PassEntriesKindKey = -9;
inline constexpr qint32 PassGroupsKindKey = -10;
inline constexpr qint32 PassFieldsKindKey = -11;
inline constexpr const char* PassFolderTitle = "VexaPlanner";
inline constexpr const char* PassFileTitle = "Vexa_Passwords.json.encr";

// What the Drive step needs of the user. Both run on the user-interface
// thread; ThreadUser binds them to the run's sync thread.
struct TPassStepUser {
    // The master-password prompt: the answer, empty when cancelled (or the
    // run was stopped meanwhile).
    std::function<QString()> AskMasterPassword;
    // The conflict window: true on OK with each record's Direction set.
    std::function<bool(std::vector<::TSyncItems>& Records)> AskConflicts;
    // Whether the user cancelled the run (StatusCancelled when unset):
    // asked once the entries' pass and once the groups' pass has read its
    // items, before it changes anything; true ends the step there with
    // nothing of that pass stored and nothing uploaded.
    std::function<bool()> Cancelled;
};
// The prompt (TInputPassword through the thread's synchronised call) and
// the conflict window (SynchrItems, texts 1208 with ProfileName and 1201).
TPassStepUser ThreadUser(TSynchrThread& Thread, const QString& ProfileName);

enum class TPassStepResult {
    Done,     // the document was uploaded and the pairs stored
    Cancelled // a cancel, or the master-password prompt answered empty:
              // nothing uploaded, "Sync OK" must not be logged
};

// The password step of a run (after the run logged "SyncPassEntries", set
// status text 1036 and ten progress steps). Drive is the run's signed-in
// client (its tokens are the run's to write back afterwards); idDevice the
// profile's number. Writes "MasterPass" into Profile and stores it when the
// user types a new master password. Raises on every error (Drive, pass,
// a document password that cannot be read, a master password the cipher
// refuses); the failing pass's transaction is rolled back.
TPassStepResult SyncGooglePasswords(TDB& DB, qint32 idDevice, TThreadParam& Profile, TGoogleDrive& Drive,
                                    const TPassStepUser& User);

// --- The passes ---------------------------------------------------------
// The field-definition, entry and group passes run on the reconcile engine
// inside SyncGooglePasswords, each in one write transaction of DB from its
// step 3 to its local store; their pairs of what went into the document are
// stored after the upload.
// The field-definition pass alone: the definitions and the pairs of what
// came from the document are stored, the pairs of what went into it are
// left in FieldPairs for the caller to store once the document went up.
// ReadOnlyFields: the connected user's ContFieldReadOnly right.
void SyncGooglePassFields(TDB& DB, qint32 idDevice, TSyncDirection Direction, TPassParser& Parser,
                          TPassEntryFieldList& Fields, TSyncInfoList& FieldPairs, bool DeleteItems,
                          bool ReadOnlyFields);

// --- The converters -----------------------------------------------------
void DocPasswordToEntry(TPPPassword& Password, TPassEntry& Entry, const TSyncInfoList& FieldPairs);
void EntryToDocPassword(TPassEntry& Entry, TPPPassword& Password, const TSyncInfoList& FieldPairs);
// Title (801) and user name (802) equal.
bool DocPasswordMatchesEntry(TPPPassword& Password, TPassEntry& Entry);
void DocGroupToPassGroup(TPPGroup& DocGroup, TPassGroup& Group, const TSyncInfoList& GroupPairs,
                         const TSyncInfoList& EntryPairs, TPassParser& Parser);
// MembershipChanged: called for each password that joined or left the group.
void PassGroupToDocGroup(TPassGroup& Group, TPPGroup& DocGroup, const TSyncInfoList& GroupPairs,
                         const TSyncInfoList& EntryPairs, TPassParser& Parser,
                         const std::function<void(TPPPassword& Password)>& MembershipChanged = {});
void AdditionalTypeToField(TPPAdditionalType& Type, TPassEntryField& Field);
void FieldToAdditionalType(TPassEntryField& Field, TPPAdditionalType& Type);

} // namespace GoogleSync
