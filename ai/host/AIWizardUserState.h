#pragma once
// Whether the open database has an AI user, as the AI host last read it.

enum TAIWizardUserState { awuNone, awuExists, awuUnknown };

// Whether AI access came on at the end of the setup wizard.
enum TAIWizardAccess { awaOff, awaOn, awaPending };
