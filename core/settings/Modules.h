#pragma once
// The eight modules of the program: which are switched on, the order of the
// navigation, and which hide private items. The tables are decoded from
// [Options] DisabledViewModes, ModulesOrder and HidePrivate at load and
// encoded back at save; any thread may ask the questions below.

#include "core/utils/ItemID.h"

#include <QString>
#include <array>
#include <atomic>

inline constexpr int ModuleCount = 8;

enum TModuleIndex : int {
    miToday = 0,
    miCalendar = 1,
    miToDo = 2,
    miNotes = 3,
    miContacts = 4,
    miMail = 5,
    miPasswords = 6,
    miTrash = 7,
};

// The name of module i in DisabledViewModes ("Today", "Calendar", ...).
QString ModuleName(int index);
// The language text number of module i's caption, and the caption itself.
int ModuleCaptionText(int index);
QString ModuleCaption(int index);

// By module index.
extern std::array<std::atomic<bool>, ModuleCount> ModuleEnabled;
// Position -> module index shown there.
extern std::array<std::atomic<int>, ModuleCount> ModuleOrder;
// Module index -> position; the inverse of ModuleOrder.
extern std::array<std::atomic<int>, ModuleCount> ModulePosition;
extern std::array<std::atomic<bool>, ModuleCount> HidePrivateInModule;

// The module of an item type, -1 for types without one (attachments).
int ItemTypeModule(TItemType itemType);

// True for an item type without a module, else whether its module is on.
bool IsModuleEnabled(TItemType itemType);
// Command tags below 256 belong to no module; from 256 up bits 8 to 15
// name modules (bit 8 + index): true while one of them is on.
bool IsActionModuleEnabled(int tag);
// Whether private items of the item type's module are hidden (false for a
// type without a module).
bool HidePrivateItems(TItemType itemType);
// Mail and trash are not counted in these two.
bool NoModuleHidesPrivate();
bool AllModulesHidePrivate();

// The navigation order used when the stored one is not a permutation of 0-7.
inline constexpr const char* DefaultModulesOrder = "05123467";

// Decoders and encoders of the three [Options] values.
void DecodeDisabledModules(const QString& text);
QString EncodeDisabledModules();
// A text that is not a permutation of the digits 0 to 7 gives the default
// order (a broken order would leave modules without a position).
void DecodeModulesOrder(const QString& text);
QString EncodeModulesOrder();
void DecodeHidePrivate(const QString& indexSet);
QString EncodeHidePrivate();
