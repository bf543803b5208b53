#pragma once
// The contact kind of the Android run when the app keeps contacts in the
// program's own format: the contact field types (pairing rows -15), the
// contacts of account 1 (-14) through the shared two passes, and the
// contact groups (-13).

#include <QHash>
#include <QString>
#include <QtGlobal>

class TAndroidSync;
class TAnSVexaContact;
class TAnSVexaContFieldType;
class TAnSVexaContGroup;
class TContact;
class TContactField;
class TDateTime;
class TSyncInfoList;
struct TAndroidKindSteps;
struct TAnSPassStamps;

// The database field a phone field type of a section stands for (index 1…
// into the section's table); 0 outside the table, for index 0 or another section.
qint32 BuiltinFieldOfType(qint64 Index, int Section);
// The 1-based position of a built-in field in the table of its type's
// section, 0 when none.
qint32 BuiltinFieldIndex(const TContactField& Field);
// The section a database field travels in: 1 phones, 2 internet, 3 addresses, 4 other.
int FieldSection(const TContactField& Field);
// The pairing key of a phone field type: section above the low 32 bits,
// the identifier in them; false for an identifier that does not fit.
bool AnSFieldTypeKey(int Section, qint64 ID, qint64& Key);

bool SameFieldType(const TContactField& Field, const TAnSVexaContFieldType& Phone, const TSyncInfoList& FieldRows);
void CopyFieldTypeFromPhone(const TAnSVexaContFieldType& Phone, TContactField& Field);
void CopyFieldTypeToPhone(const TContactField& Field, TAnSVexaContFieldType& Phone);

// The look-ups of the contact copies, built once per step.
struct TAnSContactFieldMaps {
    QHash<qint64, qint32> FieldOfKey;  // field-type pairing: key → database field
    QHash<qint32, qint64> KeyOfField;  // and back
    QHash<qint32, const TContactField*> Fields; // every field by identifier
    void Build(TAndroidSync& Run, const TSyncInfoList& FieldRows);
};

void CopyVexaContactFromPhone(TAndroidSync& Run, TAnSVexaContact& Phone, TContact& Contact,
                              const TAnSContactFieldMaps& Maps, bool Temporary = false);
void CopyVexaContactToPhone(TAndroidSync& Run, TContact& Contact, TAnSVexaContact& Phone, const TAnSContactFieldMaps& Maps);
// A date of a custom field as the phone keeps it: "yyyy-mm-dd", or
// "--mm-dd" in the year 1900; empty when the text is no date.
QString AnSPhoneDateText(const QString& Value);

// The contact field types' and the groups' passes (the phone's batch
// follows, sent by the caller). Left, when given, takes what the store of
// the rows after the batch needs (TAndroidSync::StorePassRows).
void AutoSyncContField(TAndroidSync& Run, TSyncInfoList& SyncInfo, TAnSPassStamps* Left = nullptr);
void AutoSyncVexaGroup(TAndroidSync& Run, TSyncInfoList& SyncInfo, TSyncInfoList& ContSyncInfo,
                       TAnSPassStamps* Left = nullptr);
void CopyVexaGroupFromPhone(TAndroidSync& Run, TAnSVexaContGroup& Phone, TContact& Group, TSyncInfoList& GrSyncInfo,
                            TSyncInfoList& ContSyncInfo);
void CopyVexaGroupToPhone(TAndroidSync& Run, TContact& Group, TAnSVexaContGroup& Phone, TSyncInfoList& GrSyncInfo,
                          TSyncInfoList& ContSyncInfo);

void InstallAndroidVexaContactSteps(TAndroidKindSteps& Steps);
