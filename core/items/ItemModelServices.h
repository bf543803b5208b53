#pragma once
// The item model's implementations of the seams the database layer leaves
// for it (per-user database settings, the birthdays calendar, the trash
// branch of the old to-do cleanup). Called once by the program's main after
// the settings are loaded, and by the main of every test program that links
// the item model. The kinds that fill a seam add themselves here.

void InstallItemModelServices();
