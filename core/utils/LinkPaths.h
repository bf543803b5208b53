#pragma once
// The module words of the program's item links ("vexa://db/notes/12") and
// the test that tells a file path given as a link target from a short item
// link. Both live here so that the caption markup and the item model share
// one table.

#include "core/utils/ItemID.h"

#include <QString>

// The word of the kind in item links; empty for kinds without one.
QString ItemLinkModuleWord(int ItemType);
// The kind named by a module word (exact comparison), -1 for none.
// Groups read as contacts, password groups as password entries.
int ItemLinkTypeOfWord(const QString& Word);

// A local or UNC path given as a link target: ":" as the second character,
// a leading "\\", or an absolute POSIX path that is not a short item link
// ("/" module word "/" …).
bool IsFilePath(const QString& Text);
