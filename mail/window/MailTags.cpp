// Tags and categories of messages: the Tags submenu (add, explorer, remove
// all, one checkable entry per tag), the category submenus, the tag and
// category filters of the list and the preview's tag strip with its button.
// Tags live in the message rows and go to the server as IMAP keywords;
// categories are a column of the message view and stay local.

#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailStore.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailAccountOps.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/pickers/CategoryDlg.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToolsShell.h"
#include "modules/frames/SelCatDlg.h"

#include <cstdlib>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <set>

namespace {

// Message rows carry no write access of their own, so the list's tag
// operations (which skip read-only items) would pass them by: each target
// message takes the change itself.
void MailTagsForEach(TMessageList& List, const QString& IDs, const std::function<void(TMessage&)>& Step) {
    // Ids that match no loaded message are passed over silently, so a target that has left the
    // list neither fails nor stops the rest. Empty parts are dropped and spaces trimmed: "12,
    // 15,,18" gives 12, 15 and 18.
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts))
        if (TMessage* m = List.FindMessage(id.trimmed().toLongLong())) Step(*m);
}

// The menu and its action get the same object name, so a lookup by name finds the submenu itself
// as well as the entry that opens it in a parent menu or toolbar.
QMenu* MailTagsMenu(QWidget* Parent, const char* Name, int Text) {
    auto* m = new QMenu(GetLangStr(Text), Parent);
    m->setObjectName(QString::fromLatin1(Name));
    m->menuAction()->setObjectName(QString::fromLatin1(Name));
    return m;
}

QAction* MailTagsItem(QMenu* Menu, const char* Name, int Text) {
    QAction* a = Menu->addAction(GetLangStr(Text));
    a->setObjectName(QString::fromLatin1(Name));
    return a;
}

} // namespace

// Creates the fixed entries only; whatever depends on the current tags, categories or targets is
// filled in by the aboutToShow handlers each time a menu opens. MessageMenu and ViewMenu must
// exist before this runs, while Top2TB, ForTagsPnl and the main database may be absent.
void TMailForm::CreateTagCommands() {
    TagsMI = MailTagsMenu(this, "TagsMI", 225);
    TagsAddMI = MailTagsItem(TagsMI, "TagsAddMI", 46);
    TagsEditMI = MailTagsItem(TagsMI, "TagsEditMI", 8606);
    TagsMI->addSeparator();
    TagsRemoveAllMI = MailTagsItem(TagsMI, "TagsRemoveAllMI", 8607);
    TagsMI->addSeparator();
    QObject::connect(TagsAddMI, &QAction::triggered, this, [this] { TagsAddMIClick(); });
    QObject::connect(TagsEditMI, &QAction::triggered, this, [this] { TagsEditMIClick(); });
    QObject::connect(TagsRemoveAllMI, &QAction::triggered, this, [this] { TagsRemoveAllMIClick(); });
    QObject::connect(TagsMI, &QMenu::aboutToShow, this, [this] { TagsMIPopup(); });

    CategoryMI = MailTagsMenu(this, "CategoryMI", 1916);
    CategoryTBXMI = MailTagsMenu(this, "CategoryTBXMI", 1916);
    CategoryTBSMI = MailTagsMenu(this, "CategoryTBSMI", 1916);
    // The handler captures m by value, so each of the three menus fills itself and not the last
    // one of the loop.
    for (QMenu* m : {CategoryMI, CategoryTBXMI, CategoryTBSMI})
        QObject::connect(m, &QMenu::aboutToShow, this, [this, m] { CategoryMenuPopup(m); });
    MessageMenu->addMenu(TagsMI);
    MessageMenu->addMenu(CategoryTBXMI);
    // The toolbar's category button: its action carries the submenu.
    CategoriesAction = CategoryTBSMI->menuAction();
    // Replaces the name "CategoryTBSMI" that MailTagsMenu gave this action; the menu object itself
    // keeps it.
    CategoriesAction->setObjectName(QStringLiteral("Categories"));
    addAction(CategoriesAction);

    // The filter submenus: first two and last two entries stay.
    const auto tagFilter = [this](QMenu* Menu) {
        QAction* sel = MailTagsItem(Menu, "ShowTagSelTBMI", 1939);
        QObject::connect(sel, &QAction::triggered, this, [this] {
            // The dialog works on a copy, so a cancelled choice or a missing database leaves the
            // current filter and the list untouched.
            QStringList tags = FTagsFiltered;
            if (TDatabase* db = MainDatabase(); !db || !SelectTags(*db, tags)) return;
            tags.sort();
            tags.removeDuplicates();
            FTagsFiltered = tags;
            RebuildMessageList(false);
        });
        Menu->addSeparator();
        Menu->addSeparator();
        QAction* none = MailTagsItem(Menu, "UnselectTagsTBMI", 1934);
        QObject::connect(none, &QAction::triggered, this, [this] { UnselectTagsTBMIClick(); });
        QObject::connect(Menu, &QMenu::aboutToShow, this, [this, Menu] { TagsTBSMIPopup(Menu); });
    };
    TagsTBSMI = MailTagsMenu(this, "TagsTBSMI", 225);
    TagsMMSMI = MailTagsMenu(this, "TagsMMSMI", 225);
    tagFilter(TagsTBSMI);
    tagFilter(TagsMMSMI);
    // The category filter is kept in the view and stored with it, unlike the tag filter, which
    // lives in FTagsFiltered of the form. That is why these handlers need FView and call Store
    // before they rebuild.
    const auto catFilter = [this](QMenu* Menu) {
        QAction* none = MailTagsItem(Menu, "UnselectCatTBMI", 1160);
        QObject::connect(none, &QAction::triggered, this, [this] { UnselectCatTBMIClick(); });
        Menu->addSeparator();
        Menu->addSeparator();
        QAction* clear = MailTagsItem(Menu, "ClearCatFilterTBMI", 1162);
        QObject::connect(clear, &QAction::triggered, this, [this] {
            if (!FView) return;
            // An empty list lifts the filter altogether, whereas UnselectCatTBMIClick sets a list
            // holding just NoCategoryFilterKey.
            FView->SetShowCategories({});
            FView->Store();
            FCurCustTemplateID = 0;
            RebuildMessageList(false);
        });
        QObject::connect(Menu, &QMenu::aboutToShow, this, [this, Menu] { CategoriesTBSMIPopup(Menu); });
    };
    CategoriesTBSMI = MailTagsMenu(this, "CategoriesTBSMI", 2000);
    CategoriesMMSMI = MailTagsMenu(this, "CategoriesMMSMI", 2000);
    catFilter(CategoriesTBSMI);
    catFilter(CategoriesMMSMI);
    ViewMenu->addSeparator();
    ViewMenu->addMenu(TagsMMSMI);
    ViewMenu->addMenu(CategoriesMMSMI);
    if (Top2TB) {
        Top2TB->addAction(TagsTBSMI->menuAction());
        Top2TB->addAction(CategoriesTBSMI->menuAction());
    }

    // The preview's tag strip and its button.
    if (ForTagsPnl) {
        // TagsFrameNew and TagsBtn are created only when the panel exists, so code that uses the
        // frame elsewhere has to check it for null first.
        auto* row = new QHBoxLayout(ForTagsPnl);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        TagsFrameNew = CreateTagsFrame(ForTagsPnl);
        TagsFrameNew->Widget()->setObjectName(QStringLiteral("TagsFrameNew"));
        row->addWidget(TagsFrameNew->Widget());
        TagsFrameNew->SetOnTagsChanged([this] { TagsFrameTagsChanged(); });
        TagsBtn = new QToolButton(ForTagsPnl);
        TagsBtn->setObjectName(QStringLiteral("TagsBtn"));
        TagsBtn->setAutoRaise(true);
        TagsBtn->setText(QStringLiteral("#"));
        TagsBtn->setToolTip(GetLangStr(225));
        row->addWidget(TagsBtn);
        QObject::connect(TagsBtn, &QToolButton::clicked, this, [this] { SelectTagsBtnClick(); });
    }
    // Without a main database this stays null, and the category popups and the category filter
    // click then return without doing anything.
    FCategories = MainDatabase() ? std::make_unique<TCategoryList>(*MainDatabase()) : nullptr;
}

// The message from GetMenuMessage takes precedence over the selection, and ForEdit then has no
// effect. The result is either one id or whatever GetSelection returns, which callers split at
// commas and must expect to be empty.
QString TMailForm::TagTargetIDs(bool ForEdit) {
    if (TMessage* menu = GetMenuMessage()) return QString::number(menu->idItem());
    return GetSelection(ForEdit);
}

// Sends the flags as they stand in the message at this moment, so the tag change has to be made
// before the call. With no account to be found nothing is sent, and the local change stays.
void TMailForm::SendMessageFlags(TMessage& Message) {
    // The folder's own account: in the combined inboxes the selected
    // account is the focused message's, not every target's.
    TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(Message.idFolder()) : nullptr;
    // The selected account is only the fallback, for when there is no folder view, the folder is
    // not found or it has no account.
    TMailAccount* account = folder && folder->Account() ? folder->Account() : GetSelectedAccount(false);
    if (!account) return;
    ChangeFlags(*account, Message.idFolder(), QString::number(Message.idItem()), Message.GetFlagsStr(), true, true);
}

// ---- The Tags submenu --------------------------------------------------------------------

void TMailForm::TagsMIPopup() {
    if (!FView) return;
    // The entry is hidden when the shell offers no tag explorer; TagsEditMIClick asks for the same
    // interface again before using it.
    TagsEditMI->setVisible(ShellInterface<ITagExplorerShell>() != nullptr);
    FillTagsMenu(TagsMI, FView->Messages(), TagTargetIDs(false), [this](QAction* Item) { TagsMenuItemClick(Item); });
}

void TMailForm::TagsMenuItemClick(QAction* Item) {
    if (!Item || !FView) return;
    // Menu texts double the ampersand to show it literally, so the entry "R&&D" stands for the tag
    // "R&D". Without this step a differently spelled tag would be added or removed.
    const QString tag = QString(Item->text()).replace(QLatin1String("&&"), QLatin1String("&"));
    const QString ids = TagTargetIDs(false);
    if (tag.isEmpty() || ids.isEmpty()) return;
    // The click toggled the entry: unchecked now means every target had it.
    const bool remove = Item->isCheckable() && !Item->isChecked();
    // An entry that is not checkable, or that is checked after the click, adds the tag to every
    // loaded target.
    MailTagsForEach(FView->Messages(), ids, [&](TMessage& M) {
        if (remove) M.RemoveTag(tag);
        else M.AddTag(tag);
    });
    // Must come before TagsMIClick, which may rebuild the list and so free the messages holding
    // the change.
    FView->Messages().Store(false);
    TagsMIClick();
}

void TMailForm::TagsAddMIClick() {
    QString name;
    if (!CallEditTagProperties(this, name) || name.trimmed().isEmpty() || !FView) return;
    const QString ids = TagTargetIDs(false);
    // The targets are held as id text and not as message pointers, so they can be looked up afresh
    // after the pending events have run.
    QCoreApplication::processEvents();
    if (ids.isEmpty()) return;
    MailTagsForEach(FView->Messages(), ids, [&](TMessage& M) { M.AddTag(name.trimmed()); });
    FView->Messages().Store(false);
    TagsMIClick();
}

void TMailForm::TagsEditMIClick() {
    if (ITagExplorerShell* explorer = ShellInterface<ITagExplorerShell>()) explorer->ShowTagExplorer();
}

void TMailForm::TagsRemoveAllMIClick() {
    if (!FView) return;
    const QString ids = TagTargetIDs(false);
    if (ids.isEmpty()) return;
    MailTagsForEach(FView->Messages(), ids, [](TMessage& M) { M.SetTags(QString()); });
    FView->Messages().Store(false);
    TagsMIClick();
}

// Tells whether tags decide which rows the list has or where they stand: through the filter, the
// grouping or the sorting. If so, a tag change needs a full rebuild and redrawing the rows is not
// enough. Without a view the answer is also true.
bool TMailForm::TagsShapeList() const {
    if (!FTagsFiltered.isEmpty() || EffectiveGroupField() == 713 || !FView) return true;
    // The sign of a sort field is ignored, so "713" and "-713" both count; a text that is no
    // number converts to 0 and does not match.
    for (const QString& field : FView->SortFields())
        if (std::abs(field.toInt()) == 713) return true;
    return false;
}

// Takes the cheap way when it can, redrawing only the rows named in IDs, and rebuilds the list
// when tags shape it. Callers must treat their row and message pointers as dead afterwards, since
// they can't tell which way was taken.
void TMailForm::TagsChangedInRows(const QString& IDs) {
    if (TagsShapeList()) {
        RebuildMessageList(true);
        return;
    }
    // Ids without a row give a null pointer from the lookup and are skipped.
    const QHash<qint64, TMsgRow*> rows = MessageRowsByID();
    std::vector<TMsgRow*> changed;
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts))
        if (TMsgRow* row = rows.value(id.trimmed().toLongLong())) {
            // A card shows the tags: its height is measured again.
            row->Height = -1;
            changed.push_back(row);
        }
    RedrawRows(std::move(changed));
    if (Settings::Mail::CardView.Get()) ResetRowHeights();
    LayoutTagStrip();
}

// The common ending of the add, remove and toggle commands: it refreshes the rows and then sends
// the flags. The messages must already carry their new tags, because the flags are read from them
// here.
void TMailForm::TagsMIClick() {
    if (!FView) return;
    // What to send is taken before a rebuild, which frees the rows and the
    // loaded messages.
    struct TFlags {
        // Plain values only, with no pointer to the message, so that the entries outlive the
        // rebuild.
        qint64 idMessage, idFolder;
        QString Flags;
    };
    std::vector<TFlags> pending;
    for (const QString& id : TagTargetIDs(false).split(u',', Qt::SkipEmptyParts))
        if (TMessage* m = FView->Messages().FindMessage(id.toLongLong()))
            pending.push_back({m->idItem(), m->idFolder(), m->GetFlagsStr()});
    QStringList ids;
    for (const TFlags& p : pending) ids << QString::number(p.idMessage);
    // From here on only the copies in pending may be used; a message found earlier may be gone.
    TagsChangedInRows(ids.join(u','));
    for (const TFlags& p : pending) {
        // The same choice of account as in SendMessageFlags, repeated because that method needs a
        // TMessage, which may no longer exist at this point.
        TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(p.idFolder) : nullptr;
        TMailAccount* account = folder && folder->Account() ? folder->Account() : GetSelectedAccount(false);
        if (account) ChangeFlags(*account, p.idFolder, QString::number(p.idMessage), p.Flags, true, true);
    }
}

// ---- The tag strip -----------------------------------------------------------------------

void TMailForm::TagsFrameTagsChanged() {
    TMessage* m = GetFocusedMessage();
    if (!m) return;
    m->Store(false);
    SendMessageFlags(*m);
    // Comes last because it may rebuild the list and free m; the id text is made before the call
    // begins.
    TagsChangedInRows(QString::number(m->idItem()));
}

void TMailForm::SelectTagsBtnClick() {
    TMessage* m = GetFocusedMessage();
    if (!m) return;
    if (TagsFrameNew) TagsFrameNew->ClearSelection();
    // When the editor returns false, nothing is sent and nothing is redrawn.
    if (!CallEditItemTags(this, QCursor::pos(), *m, true)) return;
    SendMessageFlags(*m);
    RefreshMessageWindow(m->idItem());
    if (Settings::Mail::CardView.Get()) ResetRowHeights();
    MessagesVT->viewport()->update();
    ArrangeTagStrip();
}

void TMailForm::AddTag(const QString& TagName) {
    if (!FView || TagName.trimmed().isEmpty()) return;
    TMessage* focused = GetFocusedMessage();
    if (!focused) return;
    QStringList ids = TagTargetIDs(true).split(u',', Qt::SkipEmptyParts);
    const QString first = QString::number(focused->idItem());
    // Puts the focused message first and makes sure it occurs once: targets 5, 7, 9 with 7 focused
    // become 7, 5, 9. If it was not among the targets, it is added to them.
    ids.removeAll(first);
    ids.prepend(first);
    for (const QString& id : ids) {
        TMessage* m = FView->Messages().FindMessage(id.toLongLong());
        if (!m) continue;
        // Comparing the flags before and after shows whether the tag was new to this message. If
        // it was already there, neither the server nor the message window is bothered.
        const QString before = m->GetFlagsStr();
        m->AddTag(TagName.trimmed());
        if (m->GetFlagsStr() == before) continue;
        SendMessageFlags(*m);
        RefreshMessageWindow(m->idItem());
    }
    // One store after the loop covers all the changed messages, before the focused one is shown
    // again.
    FView->Messages().Store(false);
    ShowFocusedMessage(true);
}

// ---- The tag filter ----------------------------------------------------------------------

void TMailForm::TagsTBSMIPopup(QMenu* Menu) {
    // The toolbar's and the View menu's copies both work on FTagsFiltered, so a choice made in one
    // appears in the other when it next opens.
    FillTagFilterMenu(Menu, [this, Menu](QAction* Item) { TagFilterItemClick(Menu, Item); }, FTagsFiltered);
}

void TMailForm::TagFilterItemClick(QMenu* Menu, QAction* Item) {
    if (!Item) return;
    ToggleTagFilterEntry(FTagsFiltered, Menu, Item);
    RebuildMessageList(false);
}

void TMailForm::UnselectTagsTBMIClick() {
    // Replaces any chosen tags with the single untagged key. The filter is then not empty, so
    // TagsShapeList is true and tagging a message rebuilds the list, as the message may no longer
    // belong in it.
    FTagsFiltered = QStringList{UntaggedFilterKey};
    RebuildMessageList(false);
}

// ---- Categories --------------------------------------------------------------------------

void TMailForm::CategoryMenuPopup(QMenu* Menu) {
    if (!FCategories || !Menu) return;
    TMessage* menu = GetMenuMessage();
    TMessage* current = menu ? menu : GetFocusedMessage();
    // Either a menu message or a selection is enough; a focused message alone only supplies the
    // current category.
    const bool enabled = menu || MessagesVT->selectionModel()->hasSelection();
    FillCategoryMenu(
        Menu, [this](QAction* Item) { CategoryMIClick(Item); }, *FCategories, current ? current->idCategory() : -1,
        enabled, [this](QAction*) { EditCategorTBXMIClick(); });
}

// Writes to the store by id and does not touch the loaded messages, so callers queue a folder
// refresh to bring the new category into the list.
void TMailForm::ApplyCategory(qint32 idCategory, const QString& IDs) {
    if (IDs.isEmpty()) return;
    if (auto store = MessageStore()) store->SetCategory(IDs, idCategory);
}

void TMailForm::CategoryMIClick(QAction* Item) {
    if (!Item) return;
    TMessage* menu = GetMenuMessage();
    QString ids = menu ? QString::number(menu->idItem()) : GetSelectedIDs(MessagesVT, false, true);
    // With neither a menu message nor a selection the ids are emptied, and ApplyCategory then
    // returns at once.
    if (!menu && !MessagesVT->selectionModel()->hasSelection()) ids.clear();
    ApplyCategory(qint32(MenuItemData(Item).Tag), ids);
    const qint64 folder = GetSelectedFolderID();
    // The condition covers the whole conjunction: folder 42 in view mode 0 queues 42, while an id
    // of 0 or below, a missing view or another mode queues 0.
    QueueFolderRefresh(folder > 0 && FView && FView->FViewMode == 0 ? folder : 0);
}

// Collects the distinct categories of the loaded targets in ascending order. Messages with
// categories 7, 3, 7 and 0 give "3,7"; ids of 0 or below count as no category.
QString TMailForm::TargetCategoryIDs(const QString& IDs) {
    std::set<qint32> categories;
    if (FView)
        for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts))
            if (TMessage* m = FView->Messages().FindMessage(id.toLongLong()); m && m->idCategory() > 0)
                categories.insert(m->idCategory());
    QStringList out;
    for (qint32 c : categories) out.append(QString::number(c));
    return out.join(u',');
}

void TMailForm::EditCategorTBXMIClick() {
    if (!FView) return;
    const QString ids = TagTargetIDs(true);
    TMessage* menu = GetMenuMessage();
    TMessage* current = menu ? menu : GetFocusedMessage();
    // The dialog takes this as its starting value and hands the choice back in it. A negative
    // value afterwards means nothing is applied, while 0 is passed on to ApplyCategory.
    int category = current ? current->idCategory() : 0;
    const QString categories = TargetCategoryIDs(ids);
    const bool ok = ExecuteCategoryDialog(this, category, categories);
    if (!ok || category < 0) return;
    ApplyCategory(category, ids);
    // The dialog may have renamed or recoloured categories: the loaded
    // messages take them again and their rows are drawn again; the changed
    // messages come back with the folder's refresh.
    FView->Messages().LoadCategories();
    // Only rows whose message has a category are redrawn, as the others show nothing that the
    // dialog could have renamed or recoloured.
    FListModel->ForEach([this](TMsgRow* R) {
        if (TMessage* m = MessageOf(R); m && m->idCategory() > 0) FListModel->RowChanged(R);
    });
    const qint64 folder = GetSelectedFolderID();
    QueueFolderRefresh(folder > 0 && FView->FViewMode == 0 ? folder : 0);
}

void TMailForm::CategoriesUpdate() {
    if (CategoriesAction) CategoriesAction->setEnabled(MessagesVT->selectionModel()->hasSelection());
}

void TMailForm::CategoriesTBSMIPopup(QMenu* Menu) {
    if (!FCategories || !FView) return;
    FillCategoryFilterMenu(
        Menu, [this, Menu](QAction* Item) { ShowCatMIClick(Menu, Item); }, *FCategories, FView->ShowCategories(),
        CategoryTypeBit(ctCategory) | CategoryTypeBit(ctGoogleShared));
}

void TMailForm::ShowCatMIClick(QMenu* Menu, QAction* Item) {
    if (!Item || !FView || !FCategories) return;
    // A copy is toggled and then handed back through SetShowCategories, so the view changes in one
    // step.
    QStringList filter = FView->ShowCategories();
    qsizetype count = 0;
    // The comparison adds 1 or 0, so subscription categories are left out: five categories with
    // one subscription among them give 4.
    for (qsizetype i = 0; i < FCategories->Count(); ++i) count += FCategories->Get(i)->Type() != ctSubscriptionCat;
    ToggleCategoryFilterEntry(filter, Menu, Item, count);
    FView->SetShowCategories(filter);
    FView->Store();
    FCurCustTemplateID = 0;
    RebuildMessageList(false);
}

void TMailForm::UnselectCatTBMIClick() {
    if (!FView) return;
    // Any categories chosen before are dropped, as the key becomes the only entry of the filter.
    FView->SetShowCategories({NoCategoryFilterKey});
    FView->Store();
    FCurCustTemplateID = 0;
    RebuildMessageList(false);
}
