#pragma once
// The backup run's view of the maker's cloud, on a TWebDAV of its own. The
// program installs NewWebDAVBackupClient as the backup's WebDAV factory.

#include "core/db/schema/BackupTargets.h"

#include <memory>

std::unique_ptr<BackupTargets::IWebDAVClient> NewWebDAVBackupClient();
