#pragma once
// Hooks between modules that do not link each other, filled by app/ at
// start-up: the contacts window's conversions of contacts into to-dos (the
// to-do editor) and notes (the notes module's entry of the shell table).

// The contacts window's send-as-vCard entry stays empty: no vCard writer
// exists yet, so that command is hidden.
void InstallContactsConversionHooks();
