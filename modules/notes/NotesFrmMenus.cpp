// The notes window's hidden menu bar: the Edit, View, Actions, Insert and
// Tools menus the main window merges into its own while the notes are shown
// (the merge reads each menu's group index: high byte the module, low byte
// the main menu's place).
#include "modules/notes/NotesFrm.h"

#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/LocalizedAction.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <tuple>

namespace {

// The notes module shown: high byte its index + 1.
constexpr int NotesMenuModule = (miNotes + 1) << 8;

} // namespace

void TNotesForm::BuildMenuBar() {
    TBXToolbar1 = NewModuleMenuBar(this);

    // Edit: a menu of its own (the main window has none).
    EditMM = NewModuleMenu(this, "EditMM", 20, NotesMenuModule | 1);
    ReplaceMI = NewLocalizedAction(this, "ReplaceMI", 3242);
    connect(ReplaceMI, &QAction::triggered, this, [this] { RichEditFrame1ReplaceExecute(); });
    SetLocalizedCaption(FindNextAction, 509);
    for (QAction* a : {UndoAction, RedoAction}) EditMM->addAction(a);
    EditMM->addSeparator();
    for (QAction* a : {CutAction, CopyAction, PasteAction, DeleteAction}) EditMM->addAction(a);
    EditMM->addSeparator();
    EditMM->addAction(SelectAllAction);
    EditMM->addSeparator();
    for (QAction* a : {FindTBIAction, ReplaceMI, FindNextAction}) EditMM->addAction(a);
    EditMM->addSeparator();
    EditMM->addMenu(StatusMI);
    EditMM->addAction(CopyLinkAction);
    connect(EditMM, &QMenu::aboutToShow, this, [this] { EditMenuPopup(); });

    // View: a separator first, so the entries join the main View menu.
    NotesViewMI = NewModuleMenu(this, "NotesViewMI", 0, NotesMenuModule | 2);
    NotesViewMI->addSeparator();
    for (QAction* a : {FilterAllAction, FilterFavoriteAction, FilterViewedAction, FilterModifiedAction, ClearFilterAction})
        NotesViewMI->addAction(a);
    NotesViewMI->addSeparator();
    for (QAction* a : {NavigationAction, ShowFilterAction, QuickAddBarAction, WordWrapAction}) NotesViewMI->addAction(a);
    NotesViewMI->addMenu(LayoutMI);
    NotesViewMI->addMenu(ZoomSMI);
    connect(NotesViewMI, &QMenu::aboutToShow, this, [this] {
        UpdateFilterActions();
        WordWrapAction->setVisible(WordWrapUpdate());
        WordWrapAction->setChecked(Settings::Notes::WordWrap.Get());
        const bool note = FocusedNote() != nullptr;
        ZoomSMI->menuAction()->setEnabled(note);
    });

    // Actions: the note commands before the attribute ones already in it.
    QAction* first = TBXSubmenuItem3->actions().value(0);
    for (QAction* a : {AddToRootAction, AddAsChildAction, AddAsSiblingAction, LeafAddAction})
        TBXSubmenuItem3->insertAction(first, a);
    TBXSubmenuItem3->insertSeparator(first);
    for (QAction* a : {RightAction, LeftAction, UpAction, DownAction, ExpandCollapseAllAction})
        TBXSubmenuItem3->insertAction(first, a);
    TBXSubmenuItem3->insertSeparator(first);
    TBXSubmenuItem3->insertAction(first, FavoriteAction);
    TBXSubmenuItem3->insertMenu(first, TagsMI);
    TBXSubmenuItem3->addSeparator();
    for (QAction* a : {SendMailAction, PrintAction}) TBXSubmenuItem3->addAction(a);
    TBXSubmenuItem3->setProperty("GroupIndex", NotesMenuModule | 4);
    TBXSubmenuItem3->menuAction()->setProperty("GroupIndex", NotesMenuModule | 4);
    connect(TBXSubmenuItem3, &QMenu::aboutToShow, this, [this] {
        UpdateCommands();
        FavoriteUpdate();
        const bool writable = FocusedNote() && SelectedNodeCount() > 0;
        TagsMI->menuAction()->setVisible(writable);
        for (QAction* a : {SendMailAction, PrintAction}) a->setEnabled(CopyUpdate(a));
    });

    // Insert: the editor's commands at the caret of the open page.
    InsertMM = NewModuleMenu(this, "InsertMM", 130, NotesMenuModule | 5);
    const std::tuple<const char*, QAction*, int> inserts[] = {{"InsImageMI", RichEditFrame1->InsImage, 467},
                                                              {"InsHyperlinkMI", RichEditFrame1->InsHyperlink, 470},
                                                              {"InsTableMI", RichEditFrame1->TableInsert, 468},
                                                              {"InsSymbolMI", RichEditFrame1->InsSymbol, 477}};
    for (const auto& [name, source, text] : inserts) {
        if (!source) continue;
        QAction* item = NewLocalizedAction(this, name, text);
        connect(item, &QAction::triggered, source, [source = source] {
            if (source->isEnabled()) source->trigger();
        });
        InsertMM->addAction(item);
        FInsertItems.append(std::pair<QAction*, QAction*>(item, source));
    }
    // Date and time at the caret or into the find box, by the format dialog.
    SetLocalizedCaption(InsDateTimeDialogAction, 476);
    InsertMM->addAction(InsDateTimeDialogAction);
    connect(InsertMM, &QMenu::aboutToShow, this, [this] { InsertMenuPopup(); });

    // Tools: joining the main Tools menu.
    NotesToolsMI = NewModuleMenu(this, "NotesToolsMI", 0, NotesMenuModule | 6);
    NotesToolsMI->addSeparator();
    NotesToolsMI->addAction(CheckSpellingAction);
    NotesToolsMI->addAction(WordsCountAction);
    connect(NotesToolsMI, &QMenu::aboutToShow, this, [this] {
        CheckSpellingAction->setEnabled(CheckSpellingUpdate());
        WordsCountAction->setEnabled(CheckSpellingUpdate());
    });

    for (QMenu* menu : {EditMM, NotesViewMI, TBXSubmenuItem3, InsertMM, NotesToolsMI}) TBXToolbar1->addMenu(menu);
    // A submenu's entry goes by its menu's name (the walks and the toolbar
    // layout find it so).
    for (QMenu* menu : {EditMM, NotesViewMI, TBXSubmenuItem3, InsertMM, NotesToolsMI, StatusMI, TagsMI, LayoutMI, ZoomSMI,
                        ConvertTBSMI, SplitModeSMI})
        if (menu->menuAction()->objectName().isEmpty()) menu->menuAction()->setObjectName(menu->objectName());
}

void TNotesForm::EditMenuPopup() {
    UpdateCommands();
    const bool writable = FocusedNote() && SelectedNodeCount() > 0;
    StatusMI->menuAction()->setVisible(writable);
    CopyLinkAction->setEnabled(CopyUpdate(CopyLinkAction));
    ReplaceMI->setEnabled(RichEditFrame1->FNote != nullptr);
    FindNextAction->setEnabled(true);
}

void TNotesForm::InsertMenuPopup() {
    // The editor's own rule: writable and holding the focus.
    RichEditFrame1->InsImageUpdate();
    for (const auto& [item, source] : FInsertItems) item->setEnabled(source->isEnabled());
    InsDateTimeDialogAction->setEnabled(InsDateTimeUpdate());
}
