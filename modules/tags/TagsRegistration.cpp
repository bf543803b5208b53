/*
 * Fills the shared table of tag editing hooks with lambdas that forward to the dialogs and the
 * strip, so code that knows just the hooks can open them. The explorer reaches the shell by
 * another road: one static object registered under its interface, which opens it with no tags, tag
 * or item. The password check combines the module locks with the hiding of private items before it
 * asks.
 */
#include "modules/tags/TagsRegistration.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/utils/ShellServices.h"
#include "ui/shell/MainWindow.h"

#include <algorithm>

#include "modules/editor/RichEditFrame.h"
#include "modules/tags/SelTagsDlg.h"
#include "modules/tags/TagExplorerFrm.h"
#include "modules/tags/TagPropDlg.h"
#include "modules/tags/TagsFrameNew.h"
#include "ui/foundation/TagEditing.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ToolsShell.h"

void InstallTagsModule() {
    TTagEditingHooks& Hooks = TagEditingHooks();
    Hooks.CreateTagsFrame = [](QWidget* Parent) -> ITagsFrame* { return new TTagsFrameNew(Parent); };
    Hooks.EditTagProperties = [](QWidget* Owner, QString& Name) { return EditTagProperties(Owner, Name); };
    Hooks.SelectTagsPopup = [](QWidget* Owner, QPoint Pos, QString& Tags) { return SelectTagsPopup(Owner, Pos, Tags); };
    Hooks.EditItemTags = [](QWidget* Owner, QPoint Pos, TVexaItem& Item, bool Store) {
        return EditItemTags(Owner, Pos, Item, Store);
    };
    Hooks.ShowTagExplorer = [](const QString& Tags, const QString& Tag, TVexaItem* Item) {
        ShowTagExplorer(Tags, Tag, Item);
    };
    // The note editor warns when a tag takes one of its own shortcuts.
    TTagPropDialog::CheckShortcutFree = [](QWidget* Owner, TShortCut Key) {
        TRichEditFrame::CheckShortcutFree(Owner, Key);
    };
}

namespace {

// The tag explorer opened from a menu, without a tag chosen.
class TTagExplorerShell final : public ITagExplorerShell {
public:
    void ShowTagExplorer() override { ::ShowTagExplorer(QString(), QString(), nullptr); }
};

TTagExplorerShell TagExplorerShell;

} // namespace

void InstallTagsShellServices() { RegisterShellInterface<ITagExplorerShell>(&TagExplorerShell); }

bool ConfirmPasswordForAllModules() {
    auto* Main = ShellMainWindow();
    if (!Main) return true;
    // One bit per module, with the current module's bit cleared: locks 0b110 in view mode 1 leave
    // 0b100, so the password is asked. A negative view mode counts as 0, since shifting by it
    // would be undefined.
    const quint32 Others = LockedModules.load() & ~(1u << std::max(0, Main->ViewMode()));
    return (Others == 0 && NoModuleHidesPrivate()) || Main->DBCheckPassword(false);
}
