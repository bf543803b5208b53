#pragma once
// Whether the open database has an AI user, as the AI host last read it.

enum TAIWizardUserState { awuNone, awuExists, awuUnknown };
