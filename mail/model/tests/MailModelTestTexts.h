#pragma once
// The language texts the mail model shows: the role names and the names of
// the pseudo accounts.

#include "core/utils/LangText.h"

namespace vexatest {

inline TLangTexts MailModelTestTexts() {
    return {{6000, QStringLiteral("Inbox|Outbox|Sent Items|Deleted Items|Drafts|Templates|Spam|Archive")},
            {6068, QStringLiteral("Local Folders")},
            {6093, QStringLiteral("All Inboxes")}};
}

} // namespace vexatest
