#pragma once
// The password kind of the Android run: every live password entry against
// the app's passwords (pairing rows -7) through the shared two passes,
// after the password field types (-18) and before the password groups (-16).

#include <QString>

class TAndroidSync;
class TAnSPassword;
class TPassEntry;
struct TAndroidKindSteps;

// Temporary: a copy for showing only (no attachments).
void CopyPassEntryFromPhone(TAndroidSync& Run, TAnSPassword& Phone, TPassEntry& Entry, bool Temporary = false);
void CopyPassEntryToPhone(TAndroidSync& Run, TPassEntry& Entry, TAnSPassword& Phone);
// The conflict list's texts of the phone's version, made on an entry
// outside the working list; the password itself shows as "***".
void PassEntryPhoneTexts(TAndroidSync& Run, TAnSPassword& Phone, QString& Title, QString& Text);
void InstallAndroidPasswordSteps(TAndroidKindSteps& Steps);
