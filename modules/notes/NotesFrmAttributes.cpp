// The notes window's attribute and sharing commands: access status,
// read-only, sticky, the icon, tags (menu, chips, tags typed in the title or
// text), mail, printing, the selected-text source of the print dialog and
// item links; the note pop-up menu and the actions and menus of the format,
// conversion, sort and layout commands.
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/LocalizedAction.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Attachment.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/ActionLog.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/NotesTreeView.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/ProgramShell.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "core/items/MemoryStream.h"

// Builds the notes window's actions and menus once, then keeps their states in step with the tree.
// Selection changes and the opening of a menu run update methods that show, enable and check the
// shared actions for the focused note and the selection. Most commands that change notes first
// store the header title and the editor's page, then take the selected ids, apply the change
// through the note list or a database operation, and refresh rows and header. The status and
// read-only commands also record the notes for undo before the change. Mail goes to the program's
// own composer when there is an account, otherwise to the desktop.
TNotesForm::TCreateFromHook TNotesForm::CreateTaskFromHook;
TNotesForm::TCreateFromHook TNotesForm::CreateToDoFromHook;
// Takes the note ids, whether HTML is wanted and a list to fill with attachments, and returns the
// mail body. While it is empty, SendNotesByMail falls back to NotesPlainMailBody and the
// attachment list stays empty.
std::function<QString(const QString&, bool, TAttachmentList*)> TNotesForm::NotesToMailBodyHook;

namespace {

// Owner is the Qt parent and deletes the menu. With Text 0 the menu gets neither title nor tag;
// otherwise the tag is the negated text number, so 242 gives -242.
QMenu* NotesAttrMenu(QWidget* Owner, const char* Name, int Text) {
    auto* m = new QMenu(Owner);
    m->setObjectName(QString::fromLatin1(Name));
    if (Text) {
        m->setTitle(GetLangStr(Text));
        SetTag(m, -Text);
        m->menuAction()->setText(GetLangStr(Text));
    }
    return m;
}

QAction* NotesAttrAction(QWidget* Owner, const char* Name, int Text, bool Checkable = false) {
    QAction* a = NewLocalizedAction(Owner, Name, Text);
    a->setCheckable(Checkable);
    return a;
}

// A toolbar item carries its tag for the toolbar layout texts.
void NotesAttrToolbarTag(QAction* Item, qint64 Tag) {
    // Reads the item's present data first and changes one field, so that whatever else is kept
    // there survives the write back.
    TMenuItemData data = MenuItemData(Item);
    data.Tag = Tag;
    SetMenuItemData(Item, data);
}

// Paints a splitter handle with the window's painting code.
class TNotesSplitterPaint : public QObject {
public:
    // Parent is also the watched handle in both uses, so the filter lives exactly as long as the
    // handle it paints.
    TNotesSplitterPaint(QObject* Parent, std::function<void(QWidget*)> Paint) : QObject(Parent), FPaint(std::move(Paint)) {}
    // Returning true for a paint event ends its handling, so the handle's own painting does not
    // draw over FPaint's. Other events go on to the handle unchanged. The cast relies on the
    // filter being installed on widgets only.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            FPaint(static_cast<QWidget*>(Watched));
            return true;
        }
        return false;
    }

private:
    std::function<void(QWidget*)> FPaint;
};

// The plain text of notes for a mail: each note's title, then its pages
// (name, a colon, a line break and the text), pages and notes separated by
// an empty line.
QString NotesPlainMailBody(TDB& DB, const QString& IDs) {
    // A list of its own: the window's notes keep the pages the editor shows.
    TNoteList notes(DB);
    notes.Load(IDs);
    QStringList parts;
    // The order follows the id string, not the loaded list. Empty parts are dropped, so "5,,7"
    // gives notes 5 and 7.
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) {
        TNote* note = static_cast<TNote*>(notes.FindItem(id.toLongLong()));
        // An id with no loaded note is left out without an error, and the rest of the text is
        // still built.
        if (!note) continue;
        // The pages are loaded before AllTabsText reads them.
        note->LoadTabs(false);
        QString text = note->Title();
        const QString pages = note->AllTabsText();
        // A note without page text adds its title alone. Titles A (no text) and B (text x) give A,
        // an empty line, B, an empty line, x.
        if (!pages.isEmpty()) text += QStringLiteral("\r\n\r\n") + pages;
        parts << text;
    }
    return parts.join(QStringLiteral("\r\n\r\n"));
}

} // namespace

// ---- Building ------------------------------------------------------------------------------

void TNotesForm::BuildAttributeCommands() {
    // Actions.
    SetTag(ReadOnlyAction, -3456);
    // ReadOnlyAction and AccessToggleAction are not created in this method, unlike the actions
    // below; they must exist before it runs, as must NotePM, TopTB, TagsBtn and NotesVT.
    ReadOnlyAction->setText(GetLangStr(3456));
    ReadOnlyAction->setCheckable(true);
    AccessToggleAction->setCheckable(true);
    AccessToggleAction->setVisible(false);
    StickyAction = NotesAttrAction(this, "Sticky", 4000, true);
    RemoveIconAction = NotesAttrAction(this, "RemoveIcon", 632);
    PickIconAction = NotesAttrAction(this, "PickIcon", 2508);
    SendMailAction = NotesAttrAction(this, "SendMail", 204);
    PrintAction = NotesAttrAction(this, "Print", 3514);
    CopyLinkAction = NotesAttrAction(this, "CopyLink", 118);
    SetReminderAction = NotesAttrAction(this, "SetReminder", 4708);
    ConvertToAppointmentAction = NotesAttrAction(this, "ConvertToAppointment", 131);
    ConvertToTaskAction = NotesAttrAction(this, "ConvertToTask", 132);
    ViewShowPDFAction = NotesAttrAction(this, "ViewShowPDF", 8910, true);
    ShowNumberAction = NotesAttrAction(this, "ShowNumber", 3269, true);
    NotesBelowListsAction = NotesAttrAction(this, "NotesBelowLists", 3271, true);
    NotesBesideListsAction = NotesAttrAction(this, "NotesBesideLists", 3272, true);
    GrCollapseMI = NotesAttrAction(this, "GrCollapseMI", 356);
    GrExpandMI = NotesAttrAction(this, "GrExpandMI", 357);
    EditMI = NotesAttrAction(this, "EditMI", 222);
    PropMI = NotesAttrAction(this, "PropMI", 184);
    // The commands hang on triggered, which Qt does not emit for setChecked. The update methods
    // can therefore set check marks without running a command; toggled would start one with each
    // refresh.
    connect(ReadOnlyAction, &QAction::triggered, this, [this] { ReadOnlyMIClick(); });
    connect(AccessToggleAction, &QAction::triggered, this, [this] { AccessToggleExecute(); });
    connect(StickyAction, &QAction::triggered, this, [this] { StickyExecute(); });
    connect(RemoveIconAction, &QAction::triggered, this, [this] { RemoveIconExecute(); });
    connect(PickIconAction, &QAction::triggered, this, [this] { PickIconExecute(); });
    connect(SendMailAction, &QAction::triggered, this, [this] { SendMailMIClick(); });
    connect(PrintAction, &QAction::triggered, this, [this] { PrintExecute(); });
    connect(CopyLinkAction, &QAction::triggered, this, [this] { CopyLinkExecute(); });
    connect(SetReminderAction, &QAction::triggered, this, [this] { SetReminderExecute(); });
    connect(ConvertToAppointmentAction, &QAction::triggered, this, [this] { ConvertToAppointmentExecute(); });
    connect(ConvertToTaskAction, &QAction::triggered, this, [this] { ConvertToTaskExecute(); });
    connect(ViewShowPDFAction, &QAction::triggered, this, [this] { ViewShowPDFExecute(); });
    connect(ShowNumberAction, &QAction::triggered, this, [this] { ShowNumberExecute(); });
    connect(NotesBelowListsAction, &QAction::triggered, this, [this] { SplitModeClick(NotesBelowListsAction); });
    connect(NotesBesideListsAction, &QAction::triggered, this, [this] { SplitModeClick(NotesBesideListsAction); });
    connect(GrCollapseMI, &QAction::triggered, this, [this] { GrCollapseMIClick(); });
    connect(GrExpandMI, &QAction::triggered, this, [this] { GrExpandMIClick(); });
    connect(EditMI, &QAction::triggered, this, [this] { EditMIClick(); });
    connect(PropMI, &QAction::triggered, this, [this] { PropMIClick(); });

    // Submenus.
    StatusMI = NotesAttrMenu(this, "StatusMI", 242);
    // The status entries depend on the focused note, so the menu is filled when it opens rather
    // than here.
    connect(StatusMI, &QMenu::aboutToShow, this, [this] { StatusTBXMIPopup(StatusMI); });
    IconSMI = NotesAttrMenu(this, "IconSMI", 2517);
    IconSMI->addAction(PickIconAction);
    IconSMI->addAction(RemoveIconAction);
    connect(IconSMI, &QMenu::aboutToShow, this, [this] { RemoveIconAction->setEnabled(RemoveIconUpdate()); });
    TagsMI = NotesAttrMenu(this, "TagsMI", 225);
    // Only the fixed commands are added here. The tags themselves come from TagsMIPopup at each
    // opening, since they depend on the notes and the selection.
    connect(TagsMI->addAction(GetLangStr(46)), &QAction::triggered, this, [this] { TagsAddMIClick(); });
    connect(TagsMI->addAction(GetLangStr(8606)), &QAction::triggered, this, [this] { TagsEditMIClick(); });
    TagsMI->addSeparator();
    connect(TagsMI->addAction(GetLangStr(8607)), &QAction::triggered, this, [this] { TagsRemoveAllMIClick(); });
    TagsMI->addSeparator();
    connect(TagsMI, &QMenu::aboutToShow, this, [this] { TagsMIPopup(); });
    FormatFontSMI = NotesAttrMenu(this, "FormatFontSMI", 498);
    // Kinds 0 to 2 use the texts 450 to 452, and an item's index in FontStyleItems equals the kind
    // passed to FontStyleMIClick. Keep the order when adding a kind.
    for (int kind = 0; kind < 3; ++kind) {
        QAction* item = FormatFontSMI->addAction(GetLangStr(450 + kind));
        SetTag(item, -(450 + kind));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, kind] { FontStyleMIClick(kind); });
        FontStyleItems << item;
    }
    FormatFontSMI->addSeparator();
    FontColorMI = NotesAttrMenu(this, "FontColorMI", 481);
    FontBackColorMI = NotesAttrMenu(this, "FontBackColorMI", 10456);
    // The two colour menus have no entries yet; their own handlers run when they open.
    FormatFontSMI->addMenu(FontColorMI);
    FormatFontSMI->addMenu(FontBackColorMI);
    connect(FormatFontSMI, &QMenu::aboutToShow, this, [this] { FormatFontSMIPopup(); });
    connect(FontColorMI, &QMenu::aboutToShow, this, [this] { FontColorMIPopup(); });
    connect(FontBackColorMI, &QMenu::aboutToShow, this, [this] { FontBackColorMIPopup(); });
    ConvertSMI = NotesAttrMenu(this, "ConvertSMI", 6121);
    // Two menus with the same title, one for the pop-up menu and one for the module's Note menu.
    // NotePMPopup hides or disables the first without touching the second.
    ConvertTBSMI = NotesAttrMenu(this, "ConvertTBSMI", 6121);
    // Both menus hold the same two action objects, so hiding or disabling a conversion shows in
    // both.
    for (QMenu* convert : {ConvertSMI, ConvertTBSMI}) {
        convert->addAction(ConvertToAppointmentAction);
        convert->addAction(ConvertToTaskAction);
    }
    // The sort menus: the item's help context is the sort field.
    SortPMI = NotesAttrMenu(this, "SortPMI", 404);
    SortTBSMI = NotesAttrMenu(this, "SortTBSMI", 1673);
    SortTBSMI->menuAction()->setObjectName(QStringLiteral("SortTBMI"));
    for (QMenu* sort : {SortPMI, SortTBSMI}) {
        // Pairs of text number and sort field: the entry with text 405 sorts by field 3, the one
        // with text 533 by field 0. Each menu gets items of its own here, so SortTBXMIPopup is
        // given the menu that is opening.
        for (auto [text, field] : {std::pair{405, 3}, std::pair{406, 2}, std::pair{2801, 4}, std::pair{533, 0}}) {
            QAction* item = sort->addAction(GetLangStr(text));
            item->setCheckable(true);
            TMenuItemData data;
            data.HelpContext = field;
            data.Tag = text;
            SetMenuItemData(item, data);
            // Init-capture: clang before 16 cannot capture a structured binding.
            connect(item, &QAction::triggered, this, [this, field = field] { SortMIClick(field); });
        }
        connect(sort, &QMenu::aboutToShow, this, [this, sort] { SortTBXMIPopup(sort); });
    }
    SortPMI->addSeparator();
    // This entry goes into the pop-up's sort menu only; the layout menu's sort menu ends with the
    // four fields.
    SortSubItemsNameMI = NotesAttrAction(this, "SortSubItemsNameMI", 568);
    SortPMI->addAction(SortSubItemsNameMI);
    connect(SortSubItemsNameMI, &QAction::triggered, this, [this] { SortSubItemsNameMIClick(); });
    // The layout menu (main menu and toolbar).
    LayoutMI = NotesAttrMenu(this, "LayoutMI", 6042);
    LayoutMI->addAction(ShowNumberAction);
    SplitModeSMI = NotesAttrMenu(this, "SplitModeSMI", 3270);
    SplitModeSMI->addAction(NotesBelowListsAction);
    SplitModeSMI->addAction(NotesBesideListsAction);
    LayoutMI->addMenu(SplitModeSMI);
    LayoutMI->addMenu(SortTBSMI);
    LayoutMI->addSeparator();
    LayoutMI->addAction(ViewShowPDFAction);
    // The states are worked out at each opening because the selection handler at the end of this
    // method does not refresh the layout actions.
    connect(LayoutMI, &QMenu::aboutToShow, this, [this] {
        SplitModeMIPopup();
        LayoutTBSMIPopup();
        ShowNumberUpdate();
        SplitModeUpdate();
        ViewShowPDFUpdate();
    });
    // The module's Note menu.
    TBXSubmenuItem3 = NotesAttrMenu(this, "TBXSubmenuItem3", 3205);
    // These are the same action objects as in the pop-up menu. A state set by ReadOnlyUpdate,
    // StickyUpdate or NotePMPopup shows in both places.
    TBXSubmenuItem3->addAction(PickIconAction);
    TBXSubmenuItem3->addAction(SetReminderAction);
    TBXSubmenuItem3->addAction(ReadOnlyAction);
    TBXSubmenuItem3->addAction(StickyAction);
    TBXSubmenuItem3->addMenu(ConvertTBSMI);
    TBXSubmenuItem3->addSeparator();
    TBXSubmenuItem3->addAction(PropMI);
    connect(TBXSubmenuItem3, &QMenu::aboutToShow, this, [this] { TBXSubmenuItem3Popup(); });

    // The note pop-up menu.
    NotePM->addAction(GrCollapseMI);
    NotePM->addAction(GrExpandMI);
    NotePM->addSeparator();
    NotePM->addAction(EditMI);
    NotePM->setDefaultAction(EditMI);
    NotePM->addSeparator();
    NotePM->addMenu(StatusMI);
    NotePM->addMenu(IconSMI);
    NotePM->addMenu(TagsMI);
    NotePM->addMenu(FormatFontSMI);
    NotePM->addAction(ReadOnlyAction);
    NotePM->addAction(StickyAction);
    NotePM->addAction(SetReminderAction);
    NotePM->addSeparator();
    NotePM->addMenu(ConvertSMI);
    NotePM->addMenu(SortPMI);
    NotePM->addSeparator();
    NotePM->addAction(SendMailAction);
    NotePM->addAction(PrintAction);
    NotePM->addAction(CopyLinkAction);
    NotePM->addSeparator();
    NotePM->addAction(PropMI);
    // With this policy Qt emits customContextMenuRequested instead of calling the tree's own
    // context menu handler.
    NotesVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NotesVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // Runs before popup so that the menu opens with visibility and states already right.
        // Scroll areas report the position in viewport coordinates, which is why the viewport does
        // the mapping.
        NotePMPopup();
        NotePM->popup(NotesVT->viewport()->mapToGlobal(Pos));
    });

    // The toolbar's sticky and layout items.
    TopTB->addAction(StickyAction);
    NotesAttrToolbarTag(StickyAction, -4000);
    auto* layoutBtn = new QToolButton(TopTB);
    layoutBtn->setObjectName(QStringLiteral("LayoutTBSMI"));
    // The button has no command of its own: pressing it opens the layout menu at once.
    layoutBtn->setPopupMode(QToolButton::InstantPopup);
    layoutBtn->setMenu(LayoutMI);
    layoutBtn->setText(GetLangStr(6042));
    SetTag(layoutBtn, -6042);
    // addWidget returns the action that stands for the button in the toolbar. The layout texts
    // look at that item, so it needs the tag as well as the button.
    NotesAttrToolbarTag(TopTB->addWidget(layoutBtn), -6042);

    // The header's tags: the button and a chip's remove button.
    disconnect(TagsBtn, &QToolButton::clicked, this, nullptr);
    // The disconnect above removes the earlier links from this signal to the window; without it
    // one click could run an older handler and this one.
    connect(TagsBtn, &QToolButton::clicked, this, [this] { TagsBtnClick(); });
    if (TagsFrameNew) TagsFrameNew->SetOnDelTagClick([this](const QString& Tag) { DelTagClick(Tag); });

    // Splitters and horizontal scrolling.
    if (auto* splitter1 = findChild<QSplitterHandle*>(QStringLiteral("Splitter1")))
        splitter1->installEventFilter(new TNotesSplitterPaint(splitter1, [this](QWidget* W) { Splitter1Paint(W); }));
    // The handles are looked up by object name, so they must be named before this method runs. One
    // that is not found just goes without painting and move handling.
    if (auto* splitter2 = findChild<QSplitterHandle*>(QStringLiteral("Splitter2"))) {
        splitter2->installEventFilter(new TNotesSplitterPaint(splitter2, [this](QWidget* W) { Splitter2Paint(W); }));
        connect(splitter2->splitter(), &QSplitter::splitterMoved, this, [this] { Splitter2Moved(); });
    }
    connect(NotesVT->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { NotesVTScroll(); });

    // The states follow the focused note.
    auto update = [this] {
        // Selection signals also arrive while the list is being filled or the window is going
        // away, when the focused note cannot be relied on.
        if (FInDestroy || FLoading) return;
        ReadOnlyUpdate();
        StickyUpdate();
        AccessToggleUpdate();
        SetReminderAction->setEnabled(SetReminderUpdate());
        ConvertToAppointmentAction->setVisible(ConvertToAppointmentUpdate());
        ConvertToTaskAction->setVisible(ConvertToTaskUpdate());
        const bool copy = CopyUpdate(CopyAction);
        // Mail, print and link copying follow the copy command: where copying is possible, they
        // are too.
        for (QAction* a : {SendMailAction, PrintAction, CopyLinkAction}) a->setEnabled(copy);
    };
    // Both signals are needed, as the current row can change without the selection and the
    // reverse. They belong to this selection model; Qt gives a view a new one when another model
    // is set, so the tree must have its model by now.
    connect(NotesVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
    connect(NotesVT->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
}

// ---- Access status and read-only -------------------------------------------------------------

void TNotesForm::StatusTBXMIPopup(QMenu* Menu) {
    TNote* note = FocusedNote();
    FillStatusMenu(
        Menu, note, note && SelectedNodeCount() > 0,
        [this](QAction* Item) {
            // Tags 0 to 2 are the status itself. From 3 on the entry asks for users: tag 3 calls
            // StatusMIClick(2, true), which then replaces the 2 with isCustom.
            const int index = int(MenuItemData(Item).Tag);
            StatusMIClick(index >= 3 ? 2 : index, index >= 3);
        },
        MainDatabase());
}

// Sets the access status of the selected notes. With AskUsers the Status passed in is ignored and
// the user choice decides. The choice comes before any storing, so cancelling leaves everything as
// it was.
void TNotesForm::StatusMIClick(int Status, bool AskUsers) {
    TDatabase* db = MainDatabase();
    if (!db) return;
    if (AskUsers) {
        TNote* focused = FocusedNote();
        if (!focused) return;
        // The dialog starts from the focused note's rights, even when several notes are selected;
        // the resulting mask then applies to the whole selection.
        qint64 mask = qint64(focused->Access());
        const bool chosen = SelectUsers(this, mask);
        if (!chosen) return;
        // The mask is not an argument of SetItemsStatus below; it is left in CustomAccessMask, so
        // it has to be set before that call.
        CustomAccessMask = quint64(mask);
        Status = isCustom;
    }
    // Text still in the header and the editor is stored first, so that the undo record and the
    // change start from what the user sees.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    // The notes still hold their state before the change.
    if (NotesUndoStack) NotesUndoStack->AddItems(ids, FView->Notes(), TItemAction::iaModify);
    SetItemsStatus(*db, itNote, TItemStatus(Status), ids);
}

// Works out the state afresh instead of relying on the last refresh. A true result also guarantees
// a focused note, so the next lines need no null check.
void TNotesForm::AccessToggleExecute() {
    if (!AccessToggleUpdate()) return;
    TNote* focused = FocusedNote();
    // Private becomes public, and any other status, custom included, becomes private.
    StatusMIClick(focused->GetStatus() == isPrivate ? isPublic : isPrivate, false);
}

// Refreshes the action and returns whether the toggle may run. Checked means private; with no
// focused note, or a read-only one, the action is disabled and unchecked.
bool TNotesForm::AccessToggleUpdate() {
    TNote* focused = FocusedNote();
    const bool enabled = focused && !focused->GetReadOnly() && SelectedNodeCount() > 0;
    AccessToggleAction->setEnabled(enabled);
    AccessToggleAction->setChecked(enabled && focused->GetStatus() == isPrivate);
    return enabled;
}

void TNotesForm::ReadOnlyUpdate() {
    TNote* note = FocusedNote();
    // A note read-only through the access rights alone cannot be made writable here.
    const bool visible = note && SelectedNodeCount() > 0 && !(note->GetReadOnly() && !note->GetStatusReadOnly());
    ReadOnlyAction->setVisible(visible);
    // When visible is true there is a note, so the short-circuit guards the access. A note held
    // read-only by the network keeps the entry in view but disabled.
    ReadOnlyAction->setEnabled(visible && !note->GetNetworkReadOnly());
    ReadOnlyAction->setChecked(visible && note->GetStatusReadOnly());
}

void TNotesForm::ReadOnlyMIClick() {
    // The focus may have moved since the last refresh, and the isEnabled test below is the actual
    // permission check.
    ReadOnlyUpdate();
    TNote* focused = FocusedNote();
    TDatabase* db = MainDatabase();
    if (!focused || !db || !ReadOnlyAction->isEnabled()) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // The whole selection, so that read-only notes can be made writable again;
    // on a server only the notes the user may write.
    const QString ids = GetSelectedIDs(NotesVT, db->NetworkDB(), true);
    if (ids.isEmpty()) return;
    // The focused note decides for the whole selection. If it is writable and two others are
    // read-only, all the notes in ids become read-only; a second click makes them writable.
    const bool readOnly = !focused->GetStatusReadOnly();
    // Must precede SetItemsReadOnly, because the undo entry takes the notes' present state.
    if (NotesUndoStack) NotesUndoStack->AddItems(ids, FView->Notes(), TItemAction::iaModify);
    SetItemsReadOnly(*db, itNote, readOnly, ids);
    UpdateHeader(false);
}

// ---- Sticky and icon ---------------------------------------------------------------------

void TNotesForm::StickyUpdate() {
    TNote* note = FocusedNote();
    // Enabling depends on the selection, the check mark on the focused note alone.
    StickyAction->setEnabled(SelectedNodeCount() > 0);
    StickyAction->setChecked(note && note->IsSticky());
}

void TNotesForm::StickyExecute() {
    TDatabase* db = MainDatabase();
    TNote* focused = FocusedNote();
    // The first flag false keeps read-only notes in the list, in contrast to AddTag, which passes
    // true to skip them.
    const QString ids = GetSelectedIDs(NotesVT, false, true);
    if (!db || ids.isEmpty()) return;
    // As with read-only, the focused note sets the direction for all. Without a focused note the
    // selection becomes sticky.
    const bool sticky = !(focused && focused->IsSticky());
    SetNotesSticky(*db, ids, sticky);
    RefreshStickyNotes();
    StickyUpdate();
}

// True as soon as one selected note has an icon; index -1 means none.
bool TNotesForm::RemoveIconUpdate() const {
    for (const QString& id : GetSelectedIDs(NotesVT, false, true).split(u',', Qt::SkipEmptyParts))
        if (auto* note = static_cast<TNote*>(FView->Notes().FindItem(id.toLongLong())); note && note->IconIndex() != -1)
            return true;
    return false;
}

void TNotesForm::RemoveIconExecute() {
    SetSelectedIcons(-1);
}

// Gives the selected notes the icon, or takes it away with -1. Each note is stored on its own, so
// a failed store ends the run while the notes before it keep the new icon.
void TNotesForm::SetSelectedIcons(int Icon) {
    for (const QModelIndex& row : NotesVT->selectionModel()->selectedRows()) {
        TNote* note = NoteOfNode(row);
        // Rows without a note, such as group rows, and read-only notes are passed over. Notes that
        // already have the icon are skipped to spare a needless store.
        if (!note || note->GetReadOnly() || note->IconIndex() == Icon) continue;
        note->SetIconIndex(Icon);
        if (!StoreNoteOrShowError(*note)) return;
    }
    NotesVT->viewport()->update();
}

// Turns a storing exception into a message and a false result, so that callers can stop before
// refreshing rows and header.
bool TNotesForm::StoreNoteOrShowError(TNote& Note) {
    try {
        Note.Store(false);
        return true;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

// ---- Tags ------------------------------------------------------------------------------------

void TNotesForm::TagsMIPopup() {
    FillTagsMenu(TagsMI, FView->Notes(), GetSelectedIDs(NotesVT, false, true), [this](QAction* Item) { TagClick(Item); });
}

// Shared end of the tag commands that work on the selection; the tags have already been changed in
// memory. A failed store is reported, but the refresh still runs because the list holds the
// changed tags.
void TNotesForm::TagsApplied(const QString& IDs) {
    try {
        FView->Notes().Store(false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    RemeasureNodes(IDs);
    NotesVT->viewport()->update();
    UpdateFilterCounts();
    ShowNote(true);
}

void TNotesForm::TagClick(QAction* Item) {
    if (!Item) return;
    // Menu texts double an ampersand to show it literally, so the entry "R&&D" stands for the tag
    // "R&D".
    const QString tag = QString(Item->text()).replace(QLatin1String("&&"), QLatin1String("&"));
    const QString ids = GetSelectedIDs(NotesVT, false, true);
    if (ids.isEmpty() || tag.isEmpty()) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // The entry was checked when every selected note has the tag; a click
    // on it has flipped the check already.
    const bool hadEvery = Item->isCheckable() ? !Item->isChecked() : false;
    // With three notes selected and the tag on two, the entry was unchecked, the click checks it
    // and all three get the tag. With the tag on all three, the click unchecks it and the tag is
    // removed.
    if (hadEvery) FView->Notes().RemoveTag(tag, ids);
    else FView->Notes().AddTag(tag, ids);
    TagsApplied(ids);
}

void TNotesForm::TagsAddMIClick() {
    QString name;
    if (!CallEditTagProperties(this, name) || name.isEmpty()) return;
    // Lets events left over from the closed dialog run first. The selection is read only
    // afterwards, so it is the one in force when the tag is added.
    QCoreApplication::processEvents();
    const QString ids = GetSelectedIDs(NotesVT, false, true);
    if (ids.isEmpty()) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    FView->Notes().AddTag(name, ids);
    TagsApplied(ids);
}

void TNotesForm::TagsRemoveAllMIClick() {
    const QString ids = GetSelectedIDs(NotesVT, false, true);
    if (ids.isEmpty()) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    FView->Notes().SetTags(QString(), ids);
    TagsApplied(ids);
}

void TNotesForm::TagsEditMIClick() {
    if (auto* main = ShellMainWindow()) main->TagExplorerExecute();
}

void TNotesForm::TagsBtnClick() {
    TNote* note = FocusedNote();
    // The button works on the focused note only, not on the selection as the tag menu does.
    if (!note || note->GetReadOnly()) return;
    if (TagsFrameNew) TagsFrameNew->ClearSelection();
    // The picker stores the note; the row and the header follow.
    if (CallEditItemTags(this, QCursor::pos(), *note, true)) NoteTagsChanged();
}

void TNotesForm::AddInputTag(QObject* /*Sender*/, const QString& TagName) {
    InputTag(TagName);
}

// Adds a tag typed in the title or text to the focused note alone and stores that note at once. An
// empty name or a read-only note is ignored.
void TNotesForm::InputTag(const QString& TagName) {
    TNote* note = FocusedNote();
    if (!note || TagName.isEmpty() || note->GetReadOnly()) return;
    // Typing in the editor goes on: its page is stored with its next store.
    QWidget* focus = QApplication::focusWidget();
    if (!(focus && RichEditFrame1->isAncestorOf(focus))) RichEditFrame1->Store();
    note->AddTag(TagName);
    if (!StoreNoteOrShowError(*note)) return;
    RemeasureNodes(QString());
    NotesVT->viewport()->update();
    UpdateHeader(false);
}

void TNotesForm::DelTagClick(const QString& TagName) {
    TNote* note = FocusedNote();
    if (!note || note->GetReadOnly()) return;
    note->RemoveTag(TagName);
    if (!StoreNoteOrShowError(*note)) return;
    RemeasureNodes(QString::number(note->idItem()));
    NotesVT->viewport()->update();
    // The call comes from a chip in the header. Queuing lets the chip's click handler return
    // before the header is updated, and with the window as context Qt drops the call if the window
    // is destroyed first.
    QMetaObject::invokeMethod(this, [this] { UpdateHeader(false); }, Qt::QueuedConnection);
}

// Tags the writable notes of the selection; the focused note is only required to exist. Unlike
// TagsApplied it ends with the header and leaves the filter counts and the shown note alone.
void TNotesForm::AddTag(const QString& TagName) {
    TNote* focused = FocusedNote();
    if (!focused || TagName.isEmpty()) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // Writable notes only: the list skips the others.
    const QString ids = GetSelectedIDs(NotesVT, true, true);
    if (ids.isEmpty()) return;
    FView->Notes().AddTag(TagName, ids);
    try {
        FView->Notes().Store(false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    RemeasureNodes(ids);
    NotesVT->viewport()->update();
    UpdateHeader(false);
}

// ---- Mail, print, links --------------------------------------------------------------------

void SendNotesByMail(TDB& DB, const QString& IDs, const QString& Subject) {
    IMailAccountsShell* mailAccounts = ShellInterface<IMailAccountsShell>();
    // Account 0 means there is none, also when no mail accounts service is available.
    const qint64 account = mailAccounts ? mailAccounts->DefaultMailAccount(DB) : 0;
    TAttachmentList attachments(DB, 0);
    const auto& toBody = TNotesForm::NotesToMailBodyHook;
    // HTML is asked for only when an account and the hook are both there; the desktop route
    // without an account asks for plain text.
    const bool html = account != 0 && toBody;
    const QString body = toBody ? toBody(IDs, html, &attachments) : NotesPlainMailBody(DB, IDs);
    if (account != 0) {
        TNewMessage message;
        message.idAccount = account;
        message.Subject = Subject;
        message.Body = body;
        for (qsizetype i = 0; i < attachments.Count(); ++i) {
            TAttachment* att = attachments.Get(i);
            TMailFile file;
            if (att->IsLink()) {
                // A linked file is read by the composer from its place; one
                // that is gone cannot go with the mail.
                if (!QFileInfo(att->FileName()).isFile()) {
                    AddLog(QStringLiteral("Notes: the linked file %1 is missing and is not attached").arg(att->FileName()));
                    // Only this file is left out; the mail still goes with the others.
                    continue;
                }
                // The name shown is the bare file name and Path keeps the full one: for
                // /docs/a.pdf they are a.pdf and /docs/a.pdf. No data is loaded for a link.
                file.FileName = QFileInfo(att->FileName()).fileName();
                file.Path = att->FileName();
                message.Files << file;
                continue;
            }
            file.FileName = att->FileName();
            // An embedded attachment has no file to point to, so its content travels in the
            // message itself.
            file.Data = att->GetDataStream().Data();
            // The HTML body shows its pictures by these ids.
            file.CID = att->CID;
            message.Files << file;
        }
        // True means the composer has taken the message. Otherwise control goes on to the desktop,
        // where the last resort, a mailto link, carries only subject and body.
        if (NewMessage(message)) return;
    }
    // No account, or no composer: the desktop's mail program.
    if (IProgramShell* program = ShellInterface<IProgramShell>()) program->SendMailMessage(Subject, body, &attachments);
    else OpenLink(MailtoURL(QString(), Subject, body));
}

void TNotesForm::SendMailMIClick() {
    TDatabase* db = MainDatabase();
    const QString ids = GetSelectedIDs(NotesVT, false, true);
    if (!db || ids.isEmpty()) return;
    // NotesPlainMailBody loads the notes from the database again, so unsaved typing would be
    // missing from the mail without this store.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    TNote* focused = FocusedNote();
    // The title serves as subject only when exactly one note is selected; for several the subject
    // stays empty.
    SendNotesByMail(*db, ids, SelectedNodeCount() == 1 && focused ? focused->Title() : QString());
}

void TNotesForm::PrintExecute() {
    StoreHeaderTitle();
    RichEditFrame1->Store();
    if (auto* main = ShellMainWindow()) main->PrintSelected();
}

// Fills the caller's Note with the focused note's title and one new page holding the editor's
// selection. The note is not stored here, and the source note is not changed.
void TNotesForm::StoreSelectedText(TNote& Note) {
    TNote* focused = FocusedNote();
    if (focused) Note.SetTitle(focused->Title());
    TNoteTab* page = Note.Tabs().AddNew();
    if (TNoteTab* open = RichEditFrame1->CurrentTab()) page->SetName(open->Name());
    TRichViewEdit* editor = RichEditFrame1->RichViewEdit;
    // Without an editor the page is left with at most its name.
    if (!editor) return;
    // Only the selection, in the format the editor stores its pages in.
    // The plain text first: setting it empties the formatted text.
    page->SetText(editor->textCursor().selection().toPlainText());
    const QByteArray data = RVSaveRtf(editor->SelectionContent(), editor->Hooks);
    TMemoryStream& stream = page->FormatedText();
    // Clears what the stream held, writes the formatted selection and goes back to the start,
    // since a reader beginning at the end position would find nothing.
    stream.Clear();
    stream.Write(data.constData(), data.size());
    stream.SetPosition(0);
}

void TNotesForm::CopyLinkExecute() {
    // Stores pending edits before the links are made, as the mail and print commands do.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    CopySelectedLinks(NotesVT, true);
}

// ---- The note pop-up menu ----------------------------------------------------------------------

void TNotesForm::NotePMPopup() {
    UpdateCommands();
    const int selected = SelectedNodeCount();
    TNote* note = FocusedNote();
    // The collapse and expand entries depend on the row under the mouse, which need not be the
    // focused one.
    const QModelIndex under = GetNodeAtCursor(NotesVT);
    const bool overGroup = under.isValid() && IsGroupNode(NodeMark(under));
    GrCollapseMI->setVisible(overGroup);
    GrExpandMI->setVisible(overGroup);
    const bool editing = static_cast<TNotesTreeView*>(NotesVT)->Editing();
    // Editing is offered for 1 to 15 selected notes, and not while a row is being edited in the
    // tree.
    EditMI->setEnabled(!editing && selected >= 1 && selected <= 15);
    const bool writable = note && !note->GetReadOnly() && selected > 0;
    // These menus change the note, so they disappear as a whole for a read-only note or an empty
    // selection.
    for (QMenu* m : {StatusMI, IconSMI, TagsMI, FormatFontSMI}) m->menuAction()->setVisible(writable);
    PropMI->setVisible(selected == 1 && note);
    const bool convert = ConvertToAppointmentUpdate() || ConvertToTaskUpdate();
    ConvertSMI->menuAction()->setVisible(convert);
    // The conversion menu can be in view but disabled: with 21 notes selected it stays visible if
    // a conversion applies, but cannot be opened.
    ConvertSMI->menuAction()->setEnabled(selected >= 1 && selected <= 20);
    ConvertToAppointmentAction->setVisible(ConvertToAppointmentUpdate());
    ConvertToTaskAction->setVisible(ConvertToTaskUpdate());
    // Sorting can be chosen only for filter types below 2.
    SortPMI->menuAction()->setEnabled(Settings::Notes::FilterType < 2);
    // Repeats the refresh done on selection changes, since a note's rights, stickiness or icon can
    // change while the selection stays the same.
    ReadOnlyUpdate();
    StickyUpdate();
    SetReminderAction->setEnabled(SetReminderUpdate());
    RemoveIconAction->setEnabled(RemoveIconUpdate());
    const bool copy = CopyUpdate(CopyAction);
    for (QAction* a : {SendMailAction, PrintAction, CopyLinkAction}) a->setEnabled(copy);
}
