#pragma once
// What the main window and the module windows ask of the tool windows of the
// modules: the global search (IGlobalSearchShell, modules/search/
// GlobalSearchFrm.cpp, registered by InstallGlobalSearchShellServices), the
// attachment manager (IAttachmentManagerShell, modules/frames/AttManForm.cpp,
// registered by RegisterAttachmentManager) and the tag explorer
// (ITagExplorerShell, modules/tags/TagsRegistration.cpp, registered by
// InstallTagsShellServices). Without one its command is hidden.

class IGlobalSearchShell {
public:
    virtual ~IGlobalSearchShell() = default;
    // The one search window, made on first use, restored when minimised.
    virtual void ShowGlobalSearch() = 0;
};

class IAttachmentManagerShell {
public:
    virtual ~IAttachmentManagerShell() = default;
    // The manager without an item to select.
    virtual void ShowAttachmentManager() = 0;
};

class ITagExplorerShell {
public:
    virtual ~ITagExplorerShell() = default;
    // The explorer without a tag chosen.
    virtual void ShowTagExplorer() = 0;
};
