#pragma once
// The language texts the mail model shows: the role names and the names of
// the pseudo accounts, the labels of a message's summary.

#include "core/utils/LangText.h"

namespace vexatest {

inline TLangTexts MailModelTestTexts() {
    return {{185, QStringLiteral("Created:")},
            {1902, QStringLiteral("Title")},
            {6001, QStringLiteral("From")},
            {6002, QStringLiteral("To")},
            {6004, QStringLiteral("Sent")},
            {6006, QStringLiteral("Cc")},
            {6000, QStringLiteral("Inbox|Outbox|Sent Items|Deleted Items|Drafts|Templates|Spam|Archive")},
            {6068, QStringLiteral("Local Folders")},
            {6093, QStringLiteral("All Inboxes")}};
}

} // namespace vexatest
