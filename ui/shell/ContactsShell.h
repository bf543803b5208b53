#pragma once
// What the main window asks of the contacts module's window: the focused
// node of its group tree (the group a new contact joins), whether it shows
// the collected addresses, its selected account. Implemented by
// modules/contacts/ContactsForm.cpp, registered by InstallContactsModule.
#include <QtGlobal>

class TSyncForm;

// The focused node of the group tree. Depth 0: none, 1 top level;
// ParentIsFirstTop: a second-level node under the first top-level node.
struct TShellContactsGroupNode {
    int Depth = 0;
    bool ParentIsFirstTop = false;
    qint64 idGroup = 0;
};

class IContactsShell {
public:
    virtual ~IContactsShell() = default;
    virtual TShellContactsGroupNode ContactsFocusedGroup(TSyncForm* ContactsForm) = 0;
    // Whether the window shows the collected addresses.
    virtual bool ContactsCollectedActive(TSyncForm* ContactsForm) = 0;
    // The window's selected account (1, the local one, without a window).
    virtual qint64 ContactsSelectedAccount(TSyncForm* ContactsForm) = 0;
};
