#pragma once
// [Backup] settings of the online store that sells the maker's cloud
// subscription (kept in SettingsOther.cpp with the cloud's host).

#include "core/settings/SettingsCatalogue.h"

namespace Settings::Backup {
extern TTextSetting VCStore;   // the store: scheme and host; empty: its pages are not opened
extern TTextSetting VCProduct; // the store's product number of the subscription
} // namespace Settings::Backup
