#pragma once
// The account dialogs' library: fills the options dialog's sync account
// hooks (Google and Microsoft sign-in, the calendar chooser, the Outlook
// lists). The program calls this once at start-up.

void RegisterSyncAccountHooks();
