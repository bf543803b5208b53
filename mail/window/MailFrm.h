#pragma once
// The mail module window (view 5 of the main window): the folder tree of
// every account with the favourites, the message list of the chosen folder
// (flat, in date or field groups, with the pinned group) drawn as cards,
// the unread counts and the status line, and the live merge of what the mail
// threads and other windows change.

#include "ui/foundation/Forms.h"

class TMailForm : public TSyncForm {
public:
    explicit TMailForm(QWidget* Parent = nullptr);
    ~TMailForm() override;

    // ---- The folder tree (MailFrmFolders.cpp) ----

    // ---- The message list, cards and refresh (MailFrm*.cpp) ----
};

// Registers the window as view 5 of the main window and fills the shell's
// mail entries.
void InstallMailModule();
