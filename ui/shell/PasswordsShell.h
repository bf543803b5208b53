#pragma once
// What the main window asks of the password manager. IPasswordsShell: the
// module's group dialog for a group opened from elsewhere (a link, the
// search, the history); IPasswordGeneratorShell: the stand-alone password
// generator of the Tools menu. Implemented by modules/passwords/PassFrm.cpp
// and modules/passwords/PassGenDlg.cpp, registered by InstallPasswordsModule
// and InstallPasswordGenerator.
class TPassGroup;

class IPasswordsShell {
public:
    virtual ~IPasswordsShell() = default;
    // The group dialog, undoable with the module's edits; true on OK.
    virtual bool EditPassGroupModal(TPassGroup& Group) = 0;
};

class IPasswordGeneratorShell {
public:
    virtual ~IPasswordGeneratorShell() = default;
    virtual void ShowPasswordGenerator() = 0;
};
