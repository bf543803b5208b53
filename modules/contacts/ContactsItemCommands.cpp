// The commands that treat the selected contacts as items of the whole
// program: conversions into events, to-dos and notes, the tag commands and
// the tags filter, public and private, the quick filters, the properties
// dialog, the module's Actions menu, the add-account entry of the groups
// tree and the related-items panel.
#include "modules/contacts/ContactsForm.h"

#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ModuleViews.h"
#include "core/settings/Tags.h"
#include "core/settings/Modules.h"
#include "core/utils/DateUtils.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/contacts/ContactsList.h"
#include "modules/frames/PropertiesDlg.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToolsShell.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStackedWidget>
#include <set>

namespace {

// Makes a named action owned by the given widget and adds it to that widget, so it exists apart
// from the menus that show it later. The tag is the caption's string ID with its sign turned: text
// 131 gives tag -131.
QAction* ContItemAction(QWidget* Owner, const char* Name, int Text) {
    auto* a = new QAction(GetLangStr(Text), Owner);
    a->setObjectName(QString::fromLatin1(Name));
    SetTag(a, -Text);
    Owner->addAction(a);
    return a;
}

// The submenu counterpart of ContItemAction. The menu and its menuAction() get the same object
// name, because callers show, hide and enable a submenu through that action.
QMenu* ContItemMenu(QWidget* Owner, const char* Name, int Text) {
    auto* m = new QMenu(Owner);
    m->setObjectName(QString::fromLatin1(Name));
    m->setTitle(GetLangStr(Text));
    m->menuAction()->setObjectName(QString::fromLatin1(Name));
    SetTag(m, -Text);
    return m;
}

} // namespace

// Creates the actions and menus and wires them to their handlers. AccessToggleAction must exist
// beforehand, as it is used here directly, while AddGroupAction is first needed when its entry is
// clicked. The conversion actions come first because the Actions menu adds the same three objects
// further down.
void TContactsForm::BuildItemCommands() {
    // The conversions (the contact menu and the Actions menu share them).
    ConvertToAppointment = ContItemAction(this, "ConvertToAppointment", 131);
    ConvertToTask = ContItemAction(this, "ConvertToTask", 132);
    ConvertToNote = ContItemAction(this, "ConvertToNote", 133);
    connect(ConvertToAppointment, &QAction::triggered, this, [this] { ConvertContacts(itTask); });
    connect(ConvertToTask, &QAction::triggered, this, [this] { ConvertContacts(itToDo); });
    connect(ConvertToNote, &QAction::triggered, this, [this] { ConvertContacts(itNote); });

    // The Tags submenu of the contact menu: its first five entries stay.
    TagsMI = ContItemMenu(this, "TagsMI", 225);
    TagsAddMI = TagsMI->addAction(GetLangStr(46), this, [this] { TagsAddMIClick(); });
    TagsAddMI->setObjectName(QStringLiteral("TagsAddMI"));
    TagsEditMI = TagsMI->addAction(GetLangStr(8606), this, [this] { TagsEditMIClick(); });
    TagsEditMI->setObjectName(QStringLiteral("TagsEditMI"));
    TagsMI->addSeparator();
    TagsRemoveAllMI = TagsMI->addAction(GetLangStr(8607), this, [this] { TagsRemoveAllMIClick(); });
    TagsRemoveAllMI->setObjectName(QStringLiteral("TagsRemoveAllMI"));
    TagsMI->addSeparator();
    // These three entries come from QMenu::addAction and not from ContItemAction, so they get
    // their negated string IDs here.
    for (auto [item, text] : {std::pair{TagsAddMI, 46}, std::pair{TagsEditMI, 8606}, std::pair{TagsRemoveAllMI, 8607}})
        SetTag(item, -text);
    connect(TagsMI, &QMenu::aboutToShow, this, [this] { TagsMIPopup(TagsMI); });

    // Public and private by the shortcut of setting 707.
    AccessToggleAction->setCheckable(true);
    connect(AccessToggleAction, &QAction::triggered, this, [this] { AccessToggleExecute(); });

    PropMI = ContItemAction(this, "PropMI", 184);
    connect(PropMI, &QAction::triggered, this, [this] { PropMIClick(); });
    GrPropMI = ContItemAction(this, "GrPropMI", 184);
    // Both properties actions run the same handler; PropMIClick takes whatever GetCurrentItem
    // returns, so it needs no word on which action was used.
    connect(GrPropMI, &QAction::triggered, this, [this] { PropMIClick(); });

    // The module's Actions menu.
    TBXSubmenuItem4 = ContItemMenu(this, "TBXSubmenuItem4", 3205);
    DialActionsSMI = ContItemMenu(this, "DialActionsSMI", 216);
    connect(DialActionsSMI, &QMenu::aboutToShow, this, [this] { DialSMIPopup(DialActionsSMI); });
    TBXSubmenuItem4->addMenu(DialActionsSMI);
    ConvertToASMI = ContItemMenu(this, "ConvertToASMI", 6121);
    // The submenu holds the shared action objects and not copies, so the visibility that
    // ConvertUpdate sets applies wherever they are shown.
    for (QAction* a : {ConvertToAppointment, ConvertToTask, ConvertToNote}) ConvertToASMI->addAction(a);
    connect(ConvertToASMI, &QMenu::aboutToShow, this, [this] { ConvertUpdate(); });
    TBXSubmenuItem4->addMenu(ConvertToASMI);
    SendEMailMI = ContItemAction(this, "SendEMailMI", 214);
    connect(SendEMailMI, &QAction::triggered, this, [this] { SendEmailMIClick(); });
    TBXSubmenuItem4->addAction(SendEMailMI);
    SendMailASMI = ContItemMenu(this, "SendMailASMI", 247);
    connect(SendMailASMI, &QMenu::aboutToShow, this, [this] { SendMailSMIPopup(SendMailASMI); });
    TBXSubmenuItem4->addMenu(SendMailASMI);
    SendViaMail = ContItemAction(this, "SendViaMail", 204);
    connect(SendViaMail, &QAction::triggered, this, [this] { SendMailMIClick(); });
    TBXSubmenuItem4->addAction(SendViaMail);
    connect(TBXSubmenuItem4, &QMenu::aboutToShow, this, [this] { TBXSubmenuItem4Popup(); });

    // The groups tree's add menu: a new group, and an account with groups
    // of its own.
    AddNewGroupMI = ContItemAction(this, "AddNewGroupMI", 3971);
    // Passes the click on to AddGroupAction, so the entry follows that action's state: triggering
    // a disabled action does nothing.
    connect(AddNewGroupMI, &QAction::triggered, this, [this] { AddGroupAction->trigger(); });
    AC2 = ContItemAction(this, "AC2", 1091);
    connect(AC2, &QAction::triggered, this, [this] { AC2Click(); });
}

// ---- Conversions --------------------------------------------------------------------------

bool TContactsForm::ConversionAvailable(int Kind) {
    // A switched-off module rules its conversion out first. After that, events need nothing more,
    // to-dos need the CreateToDoFrom hook to be set, and notes need a registered notes shell.
    // Other item kinds are refused.
    if (!IsModuleEnabled(TItemType(Kind))) return false;
    switch (Kind) {
    case itTask: return true;
    case itToDo: return bool(ToDoHooks().CreateToDoFrom);
    case itNote: return ShellInterface<INoteWindowsShell>() != nullptr;
    default: return false;
    }
}

// Hides the conversions that cannot run now. It is called each time a menu opens, since modules,
// hooks and shells may change between two openings.
void TContactsForm::ConvertUpdate() {
    ConvertToAppointment->setVisible(ConversionAvailable(itTask));
    ConvertToTask->setVisible(ConversionAvailable(itToDo));
    ConvertToNote->setVisible(ConversionAvailable(itNote));
}

void TContactsForm::ConvertContacts(int Kind) {
    // Tested again here because visibility is refreshed when a menu opens, while the actions
    // belong to the form and can also be triggered without one.
    if (!ConversionAvailable(Kind)) return;
    const std::vector<TContact*> contacts = GetSelectedContacts();
    // Several contacts are converted silently and summed up in one message at the end. A single
    // contact is converted with silent false and gets no summary.
    const bool silent = contacts.size() > 1;
    int created = 0;
    for (TContact* contact : contacts) {
        // The subject links back to the contact; its name stays text.
        const QString subject = ItemLinkMarkup(contact->GetLink(), contact->Subject());
        bool made = false;
        try {
            if (Kind == itTask) {
                // Events and to-dos receive the linked subject with an empty text and no
                // attachments; the note below also takes the contact's note text and its
                // attachments.
                CreateTaskFrom(subject, QString(), nullptr, contact, silent, false);
                made = true;
            } else if (Kind == itToDo) {
                const auto& create = ToDoHooks().CreateToDoFrom;
                // The hook reports whether an item was made, and a false result is left out of the
                // count.
                made = create && create(subject, QString(), nullptr, contact, silent);
            } else {
                if (INoteWindowsShell* notes = ShellInterface<INoteWindowsShell>()) {
                    notes->CreateNoteFrom(subject, contact->GetForNoteText(), &contact->GetAttachments(),
                                          true, QString(), contact, silent);
                    made = true;
                }
            }
        } catch (const std::exception& e) {
            // The first failure ends the whole run: the remaining contacts are not converted and
            // the summary is skipped, but the items made before it are not undone here.
            WriteFailed(e);
            return;
        }
        if (made) ++created;
    }
    // The summary counts the items made, not the contacts selected. Three contacts with three
    // results show 3, while two contacts of which one was refused leave created at 1 and show
    // nothing.
    if (created > 1)
        ShowMessageBoxOwned(this, GetLangStr(1972) + u'\n' + GetLangStr(1973) + u' ' + CountToText(created, 0),
                            GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

// ---- Tags ----------------------------------------------------------------------------------

TContactList& TContactsForm::TagCommandsList() {
    // Chooses the list that the tag commands change. It returns a reference to the live list, so
    // changes and Store act on the form's own data; FCollAdrs must be set while the collected
    // addresses are active.
    return IsCollAdrActive() ? *FCollAdrs : FContView->Contacts();
}

QString TContactsForm::TagCommandsSelection() {
    return GetContactsSelection(true);
}

void TContactsForm::TagsMIPopup(QMenu* Menu) {
    // The edit entry opens the tag explorer, so it is hidden when no shell offers one.
    TagsEditMI->setVisible(ShellInterface<ITagExplorerShell>() != nullptr);
    FillTagsMenu(Menu, TagCommandsList(), GetContactsSelection(false), [this](QAction* Item) { TagItemClick(Item); });
}

namespace {

// The selection changed its tags: stored, the rows and the pane follow.
template <class TApply>
void ContItemTagsApplied(TContactsForm& Form, TContactList& List, const QString& IDs, TApply Apply) {
    // An empty selection would reach every item of the list.
    if (IDs.isEmpty()) return;
    // Leaves the notes editor before the items change, as the details are shown anew at the end.
    Form.NotesMemExit();
    Apply(List, IDs);
    try {
        List.Store(false);
    } catch (const std::exception& e) {
        // After a failed store the error is reported and the repaint and the refresh of the
        // details are skipped.
        Form.WriteFailed(e);
        return;
    }
    // A repaint is enough here, as the rows are not loaded again; ShowContact then brings the
    // details pane up to date.
    Form.ContactsVT->viewport()->update();
    Form.ShowContact(true);
}

} // namespace

void TContactsForm::TagItemClick(QAction* Item) {
    if (!Item) return;
    // Menu captions double an ampersand to show it, so the caption is turned back into the tag's
    // name: "R&&D" becomes "R&D".
    const QString tag = QString(Item->text()).replace(QLatin1String("&&"), QLatin1String("&"));
    if (tag.isEmpty()) return;
    // A checked entry (every selected item has the tag) was unchecked by the click.
    const bool hadEvery = Item->isCheckable() && !Item->isChecked();
    ContItemTagsApplied(*this, TagCommandsList(), TagCommandsSelection(), [&](TContactList& List, const QString& IDs) {
        // Qt flips a checkable action before it sends triggered, so the state seen here is the new
        // one. Unchecked now means that it was checked, and the tag is removed; in the other cases
        // it is added to the whole selection, including items that already have it.
        if (hadEvery) List.RemoveTag(tag, IDs);
        else List.AddTag(tag, IDs);
    });
}

void TContactsForm::TagsAddMIClick() {
    QString name;
    if (!CallEditTagProperties(this, name) || name.trimmed().isEmpty()) return;
    // Lets pending events run once the dialog has closed. The list and the selection are read
    // after this, so they reflect whatever those events changed.
    QCoreApplication::processEvents();
    // The same list as every other tag command: the collected addresses
    // while their node is active.
    ContItemTagsApplied(*this, TagCommandsList(), TagCommandsSelection(),
                        [&](TContactList& List, const QString& IDs) { List.AddTag(name, IDs); });
}

void TContactsForm::TagsEditMIClick() {
    if (ITagExplorerShell* explorer = ShellInterface<ITagExplorerShell>()) explorer->ShowTagExplorer();
}

void TContactsForm::TagsRemoveAllMIClick() {
    ContItemTagsApplied(*this, TagCommandsList(), TagCommandsSelection(),
                        [](TContactList& List, const QString& IDs) { List.SetTags(QString(), IDs); });
}

// Adds a tag by name to the side that is active, groups or contacts. Blank names, a missing
// current item and an empty selection leave everything unchanged.
void TContactsForm::AddTag(const QString& TagName) {
    if (TagName.trimmed().isEmpty() || !GetCurrentItem()) return;
    NotesMemExit();
    // The collected addresses are a node of the groups tree, yet their items are contacts. An
    // active tree therefore means groups only while that node is not the active one.
    const bool groups = FGroupActive && !IsCollAdrActive();
    TContactList& list = groups ? FGrView->Groups() : TagCommandsList();
    const QString ids = groups ? GetGroupsSelection() : GetContactsSelection(true);
    if (ids.isEmpty()) return;
    list.AddTag(TagName, ids);
    try {
        list.Store(false);
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    ContactsVT->viewport()->update();
    // Either list may have received the tag, so both are repainted.
    GroupsVT->viewport()->update();
    ShowContact(true);
}

void TContactsForm::TagsStripChanged() {
    TContact* item = GetCurrentItem();
    // A read-only item is left alone, and the list is loaded again only if StoreItemChange reports
    // success.
    if (!item || item->GetReadOnly()) return;
    if (StoreItemChange(*item)) LoadContacts(QString(), false);
}

void TContactsForm::TagsTBSMIPopup(QMenu* Menu) {
    FillTagFilterMenu(Menu, [this, Menu](QAction* Item) { TagFilterItemClick(Menu, Item); }, FTagsFiltered);
}

void TContactsForm::TagFilterItemClick(QMenu* Menu, QAction* Item) {
    if (!Item) return;
    // The filter set is changed before the list is loaded again, so that the load already works
    // with the new choice.
    ToggleTagFilterEntry(FTagsFiltered, Menu, Item);
    LoadContacts(QString(), false);
}

// ---- Access, quick filters, properties ------------------------------------------------------

bool TContactsForm::AccessToggleUpdate() {
    TContact* focused = nullptr;
    bool enabled = false;
    if (FGroupActive && !IsCollAdrActive()) {
        focused = GetFocusedGroup();
        enabled = focused && !focused->GetReadOnly() && !GroupsVT->selectionModel()->selectedRows().isEmpty();
    } else {
        const QModelIndex node = ContactsVT->currentIndex();
        focused = node.isValid() && !IsQuickAddNode(node) ? GetFocusedContact() : nullptr;
        enabled = focused && !focused->GetReadOnly() && !GetSelectedContacts().empty();
    }
    AccessToggleAction->setEnabled(enabled);
    // The enabled test must stand first: it proves that focused is not null before its status is
    // read. A disabled action is never shown as checked.
    AccessToggleAction->setChecked(enabled && focused->GetStatus() == isPrivate);
    return enabled;
}

void TContactsForm::AccessToggleExecute() {
    // A click has already flipped the check mark. The update sets it back to the focused item's
    // stored status, so checked means private now and the command makes the selection public, and
    // the other way round.
    if (!AccessToggleUpdate()) return;
    StatusMIClick(AccessToggleAction->isChecked() ? isPublic : isPrivate, false);
}

void TContactsForm::QFPhonesBtnClick() {
    // Each quick filter flips its own flag and leaves the other three as they are; the reload then
    // applies the new state.
    QuickFilterPhones = !QuickFilterPhones;
    LoadContacts(QString(), false);
}

void TContactsForm::QFEMailsBtnClick() {
    QuickFilterEmails = !QuickFilterEmails;
    LoadContacts(QString(), false);
}

void TContactsForm::QFAddressesBtnClick() {
    QuickFilterAddresses = !QuickFilterAddresses;
    LoadContacts(QString(), false);
}

void TContactsForm::QFAttachmentBtnClick() {
    QuickFilterAttachments = !QuickFilterAttachments;
    LoadContacts(QString(), false);
}

void TContactsForm::PropMIClick() {
    TContact* item = GetCurrentItem();
    // An item with ID 0 has no properties to show, so the command ends without opening the dialog.
    if (!item || item->idItem() == 0) return;
    NotesMemExit();
    ShowItemProperties(*item);
}

// ---- The Actions menu and the add-account entry ---------------------------------------------

void TContactsForm::TBXSubmenuItem4Popup() {
    // A submenu is hidden through its menuAction(), because calling setVisible on a QMenu would
    // open or close the menu itself.
    DialActionsSMI->menuAction()->setVisible(ContactHasPhone());
    ConvertUpdate();
    const int selected = int(GetSelectedContacts().size());
    ConvertToASMI->menuAction()->setVisible(ConversionAvailable(itTask) || ConversionAvailable(itToDo) ||
                                            ConversionAvailable(itNote));
    // Conversion is offered for 1 to 20 contacts: 0 and 21 grey the submenu out, 20 still allows
    // it.
    ConvertToASMI->menuAction()->setEnabled(selected >= 1 && selected <= 20);
    const QString fields = GetEmailFieldIDs();
    SendEMailMI->setEnabled(ListsFocused() && !fields.isEmpty());
    // One of two forms is shown. The plain entry stays while it is disabled or while the field
    // list holds no comma, that is, one field. With several fields it gives way to the submenu.
    SendEMailMI->setVisible(!SendEMailMI->isEnabled() || !fields.contains(u','));
    // Must follow the line above, since it takes the opposite of the visibility set there; exactly
    // one of the two is shown.
    SendMailASMI->menuAction()->setVisible(!SendEMailMI->isVisible());
    SendViaMail->setVisible(SendViaMailAvailable());
    SendViaMail->setEnabled(CopyUpdate() && ListsFocused());
}

void TContactsForm::AC2Click() {
    ISyncAccountsShell* accounts = ShellInterface<ISyncAccountsShell>();
    if (!accounts) return;
    // The form's data is saved before the dialog opens, and nothing is saved when no accounts
    // shell is there.
    SaveData();
    accounts->ShowAddAccountsDialog(0);
}

// ---- Related items --------------------------------------------------------------------------

void TContactsForm::LoadRelatedItems(int Mode) {
    if (!LinksFrame1) return;
    TContact* item = GetCurrentItem();
    if (!item) {
        // Without a current item the panel is still loaded, with a null item and no addresses, so
        // it does not keep the links of the item shown before.
        LinksFrame1->LoadPanel(nullptr, QString(), true, true, Mode);
        return;
    }
    // The addresses of the mail exchanged with the item, each once.
    std::set<QString> addresses;
    const TContactFieldList& fields = item->GetList().Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        // The same index is used for the field definition and for the item's value, so the loop
        // must follow the order of the list's own fields.
        const TContactField* field = fields.Get(i);
        if (!field->Enabled()) continue;
        const QString text = item->GetField(i).trimmed();
        // Lower case makes two spellings that differ only in case count as one address.
        if (IsPlainEmail(text)) addresses.insert(text.toLower());
    }
    const QStringList list(addresses.begin(), addresses.end());
    // The set is sorted, so the joined text does not depend on the order of the fields. The fourth
    // argument is true only while the references tab is the current page.
    LinksFrame1->LoadPanel(item, list.join(u','), true, ContactEditPC->currentWidget() == ReferencesTS, Mode);
}
