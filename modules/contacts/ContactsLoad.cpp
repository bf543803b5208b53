// The contacts window's loading: the groups tree, the shown contacts
// through the filters (filled from the lists in memory, in batches, with
// the newest request winning), the columns and the account order.
#include "modules/contacts/ContactsForm.h"

#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/FindExpression.h"
#include "core/utils/LangText.h"
#include "modules/contacts/ContactsList.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

// Fills the contacts window's groups tree and contact list. LoadContacts drives a list load: it
// reads the filters, has FillContactList test the contacts with ContactPassesFilters and append
// the passing ones in batches, then puts back the quick-add row, selection and scroll place. A
// fill lets events run now and then, so a second LoadContacts can arrive inside the first; it
// leaves its request in the FSearchAgain fields, and the outer call starts over once it has ended.
// LoadGroups rebuilds the tree, and a fill calls it before reading the focused group.
// RebuildColumns follows the fill when FieldsChanged is set.
void ContLoadLog(const QString& Text) {
    if (TContactsForm::LoadLogHook) TContactsForm::LoadLogHook(Text);
    AddLog(Text);
}

// Runs its action when the scope ends, however it ends.
template <class F> struct TContLoadFinally {
    F Action;
    ~TContLoadFinally() { Action(); }
};
// The guide lets a lambda stand in the braces without its type being named; the struct is an
// aggregate, with no constructor to deduce the type from.
template <class F> TContLoadFinally(F) -> TContLoadFinally<F>;

bool ContLoadIsPrivate(TVexaItem& Item) {
    return Item.GetStatus() == isPrivate;
}

// Whether an enabled field of the kind holds a value the test accepts.
bool ContLoadAnyField(TContact& Contact, TFieldType Kind, const std::function<bool(const QString&)>& Accept) {
    // The field definitions belong to the contact's list and the values to the contact, matched by
    // the same index i. Null and disabled definitions are passed over, and the walk stops at the
    // first accepted value.
    TContactFieldList& fields = Contact.GetList().Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const TContactField* field = fields.Get(i);
        if (!field || !field->Enabled() || field->GetFieldType() != Kind) continue;
        if (Accept(Contact.GetField(i))) return true;
    }
    return false;
}

// How many contacts ahead of the one it tests the fill's walk fetches.
constexpr qsizetype ContLoadAhead = 6;

// Every cache line of the object, from the one it starts in.
void ContLoadPrefetch(const void* At, size_t Bytes) {
    const char* p = static_cast<const char*>(At);
    // The start is rounded down to a multiple of 64. An object of 200 bytes at address 100 starts
    // at 100 - 36 = 64 and ends before 300, so the lines at 64, 128, 192 and 256 are fetched.
    for (const char* line = p - (reinterpret_cast<quintptr>(p) & 63); line < p + Bytes; line += 64)
        __builtin_prefetch(line);
}

} // namespace

// ---- Groups tree ------------------------------------------------------------------------

void TContactsForm::LoadGroups() {
    // The tree is rebuilt from nothing. What Clear would lose, the scroll place and which special
    // root had the focus, is noted first and put back after the last row is in.
    FItemCounts.clear();
    FGroupsLoading = true;
    // The flag falls on each way out, the rethrow below included.
    TContLoadFinally loading{[this] { FGroupsLoading = false; }};
    int nodes = 0;
    // Counts the roots and their direct children, stopping once there are more than two. A tree
    // with just the new-group row counts 1, so its scroll place does not overwrite the one
    // remembered from a full tree.
    for (int r = 0; r < FGroupsModel->rowCount() && nodes <= 2; ++r)
        nodes += 1 + FGroupsModel->rowCount(FGroupsModel->index(r, 0));
    if (nodes > 2) GroupsTreeOffset = QPoint(GroupsVT->horizontalScrollBar()->value(), GroupsVT->verticalScrollBar()->value());
    const bool collWasFocused = IsCollAdrActive();
    const bool favWasFocused = IsFavoritesActive();
    GroupsVT->setUpdatesEnabled(false);
    FGroupsModel->Clear();
    // Runs on the normal path and before the rethrow, so a failed read still leaves a tree that
    // repaints and ends with its new-group row.
    const auto finish = [this] {
        // In every case the new-group row comes last.
        FGroupsModel->AddNode(QModelIndex(), TNodeObject{}, nmGrNewGroup,
                              {QStringLiteral(" +  ") + GetLangStr(3970)});
        ResetNodeHeights(GroupsVT);
        GroupsVT->setUpdatesEnabled(true);
    };
    try {
        if (Settings::Contacts::ShowFav)
            FGroupsModel->AddNode(QModelIndex(), TNodeObject{}, nmGrFavorites, {GetLangStrItem(996, 1)});
        FAccounts->Load();
        TContactList& groups = FGrView->Groups();
        groups.LoadAll();
        FGroupsRead = true;
        FGrView->Sort();
        TDB& db = FGrView->DB();
        const bool hidePrivate = HidePrivateInModule[miContacts];
        // Group id to tree node, filled as the groups are added, so that a subgroup can find its
        // parent.
        QHash<qint64, QModelIndex> groupNodes;
        for (qsizetype a = 0; a < FAccounts->Count(); ++a) {
            TAccount* account = FAccounts->Get(a);
            const qint32 id = account->idAccount();
            // Account 1 is listed without a query. Another account needs a matching ThreadView row
            // or at least one contact, and the second query runs just when the first finds
            // nothing.
            const bool shown =
                id == 1 ||
                db.ReadFieldAsInteger(QStringLiteral("select 1 from ThreadView where idThread=:P0 and SyncType "
                                                     "in(6,22,23,24,25,27) and BIN_AND(ItemTypes,1)=1"),
                                      id) == 1 ||
                db.ReadFieldAsInteger(QStringLiteral("select first 1 1 from ContactEditView where idAccount=:P0"), id) == 1;
            if (!shown) continue;
            const QModelIndex accountNode =
                FGroupsModel->AddNode(QModelIndex(), TNodeObject{nullptr, account}, 0, {account->GetName()});
            for (qsizetype g = 0; g < groups.Count(); ++g) {
                auto* group = static_cast<TContactGroup*>(groups.Get(g));
                if (group->idAccount() != id || (hidePrivate && ContLoadIsPrivate(*group))) continue;
                // A group whose parent has no node yet, because it is at the top, hidden as
                // private or comes later in the list, gets an invalid index here and goes directly
                // under its account.
                const QModelIndex parentNode = groupNodes.value(group->idParent());
                QModelIndex node;
                if (parentNode.isValid()) {
                    node = FGroupsModel->AddNode(parentNode, TNodeObject{group, nullptr}, 0, {group->FullName()});
                    if (auto* parentGroup = dynamic_cast<TContactGroup*>(NodeObject(parentNode).Item))
                        GroupsVT->setExpanded(parentNode, parentGroup->Expanded());
                } else {
                    node = FGroupsModel->AddNode(accountNode, TNodeObject{group, nullptr}, 0, {group->FullName()});
                }
                groupNodes.insert(group->idItem(), node);
                // An account opens when one of its groups is added, unless it is stored as
                // collapsed; one without groups is not expanded here.
                if (!account->Collapsed()) GroupsVT->setExpanded(accountNode, true);
            }
        }
        // Collected addresses.
        if (IsModuleEnabled(itMessage) &&
            db.ReadFieldAsInteger(
                QStringLiteral("select first 1 1 idContact from ContactEditView where Status=0 and CollAdr=1")) == 1) {
            const QModelIndex collNode = FGroupsModel->AddNode(QModelIndex(), TNodeObject{}, nmGrCollAdr, {GetLangStr(207)});
            FCollAdrGroups->LoadAll();
            if (FCollAdrGroups->Count() > 0) {
                IMailAccountsShell* mailAccounts = ShellInterface<IMailAccountsShell>();
                for (qsizetype g = 0; g < FCollAdrGroups->Count(); ++g) {
                    TContact* group = FCollAdrGroups->Get(g);
                    if (hidePrivate && ContLoadIsPrivate(*group)) continue;
                    // For these groups idParent is a mail account's id. One whose account gives no
                    // name is left out, and without the mail accounts interface that holds for all
                    // of them.
                    const QString name = mailAccounts ? mailAccounts->MailAccountName(group->idParent()) : QString();
                    if (name.isEmpty()) continue;
                    group->SetFieldByID(80, name);
                    // The name was written just for display, so the mark it may have left is
                    // cleared and the group does not count as edited.
                    group->SetModified(false);
                    FGroupsModel->AddNode(collNode, TNodeObject{group, nullptr}, nmGrCollAdr, {name});
                }
            }
            GroupsVT->setExpanded(collNode, CollAdrExpanded);
        }
        SelectNodesByIDList(GroupsVT, FGrSelectedID);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // A focus when none.
    if (!GroupsVT->currentIndex().isValid()) {
        // Tried in turn: the collected addresses or the favourites if they had the focus before,
        // then the first root with mark 0, then the first row of the tree.
        QModelIndex node;
        if (collWasFocused) node = FindGroupsRootNode(nmGrCollAdr, 1);
        if (!node.isValid() && favWasFocused) node = FindGroupsRootNode(nmGrFavorites, 1);
        if (!node.isValid()) node = FindGroupsRootNode(0, 1);
        if (!node.isValid()) node = FGroupsModel->index(0, 0);
        if (node.isValid()) GroupsVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
    }
    // The scroll places come after the focus, since making a row current can scroll the tree by
    // itself.
    GroupsVT->horizontalScrollBar()->setValue(GroupsTreeOffset.x());
    GroupsVT->verticalScrollBar()->setValue(GroupsTreeOffset.y());
    // Reached just when the whole load succeeded; after an exception the mark stays up and the
    // next fill loads the groups again.
    GroupsChanged = false;
}

void TContactsForm::StoreAccountOrder() {
    // An account's index is its row among the roots, and rows without an account still use up a
    // number: with the favourites at row 0, the accounts at rows 1 and 2 get 1 and 2. Gaps do no
    // harm to the order.
    for (int row = 0; row < FGroupsModel->rowCount(); ++row) {
        const QModelIndex node = FGroupsModel->index(row, 0);
        if (NodeMark(node) == nmGrCollAdr) continue;
        if (TAccount* account = NodeObject(node).Account) account->SetIndex(row);
    }
    FAccounts->StoreIndex();
}

// ---- Contact list ------------------------------------------------------------------------

void TContactsForm::LoadContacts(const QString& SelectIDs, bool ShowSelected) {
    FJustCreatedID = 0;
    ShowContactsTimer->stop();
    if (FAIFilter) FAIFilter->Prepare();
    // The filter indicator.
    const bool filtered = !FTagsFiltered.isEmpty() || FModiFilterAfter != 0 || FModiFilterBefore != 0 ||
                          QuickFilterAttachments || QuickFilterPhones || QuickFilterEmails || QuickFilterAddresses ||
                          (FFilters && !FFilters->isEmpty()) || AIFilterActive(FAIFilter.get());
    SetTag(FilterTBSMI, filtered ? -1925 : -1924);
    FilterTBSMI->setText(GetLangStr(filtered ? 1925 : 1924));
    FilterTBSMI->setProperty("ImageIndex", filtered ? 82 : 11);
    // A load while one runs: remembered, the running fill cancelled.
    if (FLoading) {
        // This call came in while the running fill was handling events. The wish to show the
        // selected contacts sticks once made, ids replace earlier ids when given, and the rows
        // filled so far are dropped. The running load picks all this up at its end.
        FSearchAgain = true;
        if (ShowSelected) FSearchAgainSelected = true;
        if (!SelectIDs.isEmpty()) FSearchAgainID = SelectIDs;
        FCancelSearch = true;
        FContactsModel->Clear();
        return;
    }
    ContLoadLog(QStringLiteral("Loading"));
    FLoading = true;
    FHintID = 0;
    FHintURL.clear();
    // The star's place is written again by the next paint of the hot row.
    FFavIconRect = QRect();
    // The catch block calls endLoad too. If the exception comes after the normal call, this flag
    // makes the second call do nothing.
    bool ended = false;
    const auto endLoad = [this, &ended] {
        if (ended) return;
        ended = true;
        ResetNodeHeights(ContactsVT);
        ContactsVT->setUpdatesEnabled(true);
        FLoading = false;
        FAttachIDs.reset();
        FItemCounts.clear();
        FCellTexts.clear();
        GroupsVT->viewport()->update();
        ContLoadLog(QStringLiteral("Loading end"));
    };
    try {
        if (QuickFilterAttachments) {
            QStringList parents;
            GetAttachmentParents(FContView->DB(), parents);
            // The ids are read once per load, so that testing a contact is a lookup in this set
            // before its attachment names are asked for.
            FAttachIDs = std::make_unique<std::set<qint64>>();
            for (const QString& id : parents) FAttachIDs->insert(id.toLongLong());
        }
        // The focused group's saved column filter.
        if (FFilters) {
            // The filter is read anew at each load under the focused group's id; a group with
            // nothing saved is left with an empty filter.
            FFilters->clear();
            if (TTemplate* t = FSavedFilters->FindTemplate(QString::number(GetFocusedGroupID()), false))
                *FFilters = t->Text();
        }
        // A contact just committed wins over the ids asked for. With neither, the ids already in
        // FContSelectedID stay. Empty parts are dropped, so "12,,15" gives two ids.
        if (FJustCommitedID != 0) FContSelectedID = QStringList{QString::number(FJustCommitedID)};
        else if (!SelectIDs.isEmpty()) FContSelectedID = SelectIDs.split(u',', Qt::SkipEmptyParts);
        FContView->Contacts().LoadIndex(GetFocusedGroup());
        // An empty list has no place worth keeping, so the remembered offset stays as it was.
        if (GetListContactCount() > 0)
            ContactsListOffset = QPoint(ContactsVT->horizontalScrollBar()->value(), ContactsVT->verticalScrollBar()->value());
        ContactsVT->setUpdatesEnabled(false);
        ContactsAddNewVT->setIndentation(ContactsVT->indentation());
        FAddNewModel->Clear();
        NewAddNewContact();
        // A cancellation from elsewhere fills again; a new request ends it.
        do {
            // Drops the rows of a cancelled round. FillContactList lowers FCancelSearch as it
            // starts, so the loop ends after a round that ran through.
            FContactsModel->Clear();
            FillContactList(ShowSelected);
        } while (FCancelSearch && !FSearchAgain);
        if (FieldsChanged) {
            RebuildColumns();
            FContView->SetPersistentWidths(nullptr);
        }
        if (Settings::Options::AutoResizeColumns && !PeopleLayout())
            ApplyViewColumns(ContactsVT, *FContView, ContactsVT->viewport()->width(), ContactsAddNewVT);
        // The quick-add row.
        const bool quickAdd = Settings::Contacts::QuickAdd;
        ContactsAddNewVT->setVisible(quickAdd);
        if (quickAdd) {
            TContact* contact = FAddNewList->Get(0);
            QStringList captions;
            for (int c = 0; c < FContactsModel->columnCount(); ++c)
                captions << FContactsModel->headerData(c, Qt::Horizontal).toString();
            // The strip takes its fields, widths and hidden columns from the list, so this has to
            // follow the column rebuild and the automatic widths above. Both models show the same
            // contact object.
            FAddNewModel->SetFields(FContactsModel->Fields(), captions);
            for (int c = 0; c < FContactsModel->columnCount(); ++c) {
                ContactsAddNewVT->setColumnWidth(c, ContactsVT->columnWidth(c));
                ContactsAddNewVT->setColumnHidden(c, ContactsVT->isColumnHidden(c));
            }
            FAddNewModel->InsertQuickAdd(contact, nmContQuickAdd);
            FContactsModel->InsertQuickAdd(contact, nmContQuickAdd);
            // The list's copy only keeps the rows aligned with the strip above.
            ContactsVT->setRowHidden(0, QModelIndex(), true);
            contact->SetModified(false);
        }
        SortListNodes();
        SelectContactIDs(FContSelectedID);
        QItemSelectionModel* selection = ContactsVT->selectionModel();
        if (!ContactsVT->currentIndex().isValid() || IsQuickAddNode(ContactsVT->currentIndex())) {
            // The view's remembered contact comes first, then the first contact row, which is 1
            // when the quick-add node holds row 0. With nothing but the quick-add node, row 1
            // fails the bound below and no row gets the focus.
            int row = FContactsModel->RowOfID(FContView->SelectedID());
            if (row < 0 && FContactsModel->NodeCount() > 0) row = FContactsModel->MarkAt(0) != 0 ? 1 : 0;
            if (row >= 0 && row < FContactsModel->NodeCount()) {
                const QModelIndex node = FContactsModel->index(row, 0);
                selection->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
        }
        // Ended before the scrolling, so that the row heights are reset and painting is on again
        // when the scroll bars get their values.
        endLoad();
        if (FJustCommitedID != 0 && ContactsVT->currentIndex().isValid())
            ContactsVT->scrollTo(ContactsVT->currentIndex(), QAbstractItemView::PositionAtCenter);
        else {
            ContactsVT->horizontalScrollBar()->setValue(ContactsListOffset.x());
            ContactsVT->verticalScrollBar()->setValue(ContactsListOffset.y());
        }
        // The committed contact is centred by this one load; later ones go back to the remembered
        // offset.
        FJustCommitedID = 0;
        UpdateCountDisplay();
        UpdateCustomizedPnl();
    } catch (...) {
        endLoad();
        FContSelectedID.clear();
        throw;
    }
    FContSelectedID.clear();
    ContactsVTFocusChanged(ContactsVT->currentIndex());
    if (FSearchAgain) {
        // The request is copied and its fields are cleared before the call below, because that
        // load can itself be interrupted and store a new one. Without ids the present selection is
        // kept.
        FSearchAgain = false;
        const QString again = FSearchAgainID.isEmpty() ? GetContactsSelection(false) : FSearchAgainID;
        const bool againSelected = FSearchAgainSelected;
        FSearchAgainID.clear();
        FSearchAgainSelected = false;
        LoadContacts(again, againSelected);
        // The sync and attachment marks are left to the load just called, which has handled them
        // by now unless it was repeated in turn.
        return;
    }
    if (FSyncAgain) {
        FSyncAgain = false;
        // Posted and not called, so the notice is handled from the event loop after this load has
        // returned. Qt deletes the event.
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_CONT_SYNCFINISHED)));
    }
    if (FAttachAgain) {
        FAttachAgain = false;
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_CONT_ATTACHMCHANGED)));
    }
}

void TContactsForm::SelectContactIDs(const QStringList& IDs) {
    // Ids without a row are skipped, and if none has one the present selection stays untouched.
    // The first id found becomes the current row.
    QItemSelection wanted;
    QModelIndex first;
    const int last = FContactsModel->columnCount() - 1;
    for (const QString& id : IDs) {
        const int row = FContactsModel->RowOfID(id.trimmed().toLongLong());
        if (row < 0) continue;
        const QModelIndex node = FContactsModel->index(row, 0);
        wanted.select(node, node.siblingAtColumn(last));
        if (!first.isValid()) first = node;
    }
    if (!first.isValid()) return;
    QItemSelectionModel* selection = ContactsVT->selectionModel();
    // The focus moves without touching the selection, then all rows are selected in one step; the
    // other way round, or with a selecting flag, the focus change could disturb the set.
    selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    selection->select(wanted, QItemSelectionModel::ClearAndSelect);
}

void TContactsForm::SortListNodes() {
    // Rows of one list came in the view's order; rows of two are merged.
    if (!IsFavoritesActive() && !IsCollAdrActive()) return;
    TContactView* view = FContView.get();
    // Equal contacts compare as false both ways, as a sort's order function must.
    FContactsModel->SortNodes([view](TContact* A, TContact* B) { return view->CompareItem(A, B) < 0; });
}

void TContactsForm::FillBatch(std::vector<TContact*>& Batch, bool Sorted) {
    FContactsModel->AppendBatch(Batch);
    // Clearing a vector keeps its memory, so the next batch is gathered without allocating again.
    Batch.clear();
    if (Sorted) SortListNodes();
}

quint64 TContactsForm::ContactsSortSignature() const {
    // A fingerprint of the sort fields and of each contact's address, change time and index. The
    // multiplying makes the order count: contacts adding a then b end in 31a + b, swapped in 31b +
    // a. Overflow wraps, which is well defined for unsigned numbers.
    const TContactList& contacts = FContView->Contacts();
    quint64 signature = quint64(contacts.Count()) * 1000003u + quint64(qHash(FContView->SortFields().join(u',')));
    for (qsizetype i = 0; i < contacts.Count(); ++i) {
        const TContact* c = contacts.Get(i);
        signature = signature * 31 + quint64(quintptr(c)) + quint64(qHash(double(c->LastChanged()))) +
                    quint64(c->Index()) * 7;
    }
    return signature;
}

void TContactsForm::FillContactList(bool ShowSelected) {
    // The new number makes ContactPassesFilters build its member set again, even for the same
    // group.
    ++FFillCount;
    FCancelSearch = false;
    quint64 tick = ShellTickCount();
    if (ContactsChanged) {
        // The groups come first, because the focused group and account read below depend on the
        // tree this rebuilds.
        if (GroupsChanged) LoadGroups();
        FCollAdrs->LoadAll();
    } else if (GroupsChanged) {
        LoadGroups();
        if (!IsCollAdrActive()) FContView->Contacts().LoadGroupNames();
    }
    // Favourites are listed from every account: the account test is
    // skipped there (the entry's count counts them all).
    TContactGroup* group = GetFocusedGroup();
    const QString find = FindCB->text();
    const int account = IsFavoritesActive() ? 0 : GetSelectedidAccount();
    // The ids listed whether or not they pass the filters; empty unless ShowSelected.
    QSet<qint64> keep;
    if (ShowSelected)
        for (const QString& id : FContSelectedID) keep.insert(id.trimmed().toLongLong());
    // The list in the view's order, sorted again only when it changed.
    TContactList& contacts = FContView->Contacts();
    const bool collected = IsCollAdrActive();
    if (!collected) {
        // Sorting costs far more than this walk.
        if (ContactsSortSignature() != FSortSignature) {
            FContView->Sort();
            // Taken again after the sort, since the order is part of it; the value from before
            // would not match at the next fill.
            FSortSignature = ContactsSortSignature();
        }
    }
    const bool merged = collected || IsFavoritesActive();
    std::vector<TContact*> batch;
    batch.reserve(1024);
    // One pass per list, yielding at every 1000th contact (not before the
    // first) once 200 ms have gone by.
    const auto pass = [&](TContactList& List) {
        // The quick find keeps its texts by place for the view's own list.
        const bool ordered = &List == &contacts;
        const bool finding = ordered && !find.isEmpty();
        for (qsizetype i = 0; i < List.Count(); ++i) {
            if (i > 0 && i % 1000 == 0 && ShellTickCount() - tick > 200) {
                // The rows found so far go in and painting is turned on before events run, so the
                // user sees a partial list. With two lists merged they are sorted each time. At
                // contact 1000 after 150 ms nothing happens; at 2000 after 210 ms the walk yields.
                FillBatch(batch, merged);
                ContactsVT->setUpdatesEnabled(true);
                QCoreApplication::processEvents();
                // The events just handled may have started another load, which raises this flag
                // and clears the model; going on would add rows to a list no longer wanted.
                if (FCancelSearch) return false;
                ContactsVT->setUpdatesEnabled(false);
                // The clock starts again after the events, so the time they took does not count
                // toward the next 200 ms.
                tick = ShellTickCount();
            }
            // The contacts lie in memory in the order they were read, not in
            // the view's: the one a few places ahead, and its find text, are
            // asked for while this one is tested.
            if (i + ContLoadAhead < List.Count()) {
                ContLoadPrefetch(List.Get(i + ContLoadAhead), sizeof(TContact));
                // The kept find texts can be fewer than the contacts, hence the separate bound.
                if (finding && size_t(i + ContLoadAhead) < FFindRows.size())
                    __builtin_prefetch(FFindRows[size_t(i + ContLoadAhead)].Text.constData());
            }
            TContact* c = List.Get(i);
            if (ordered) FFindRow = i;
            const bool passes = ContactPassesFilters(*c, group, account, find, 0);
            // Put back at once, so a find test made outside this walk does not take its text from
            // a place left over here.
            FFindRow = -1;
            if (passes || (ShowSelected && keep.contains(c->idItem()))) batch.push_back(c);
        }
        return true;
    };
    // Collected addresses are read from FCollAdrs alone, favourites from both lists, any other
    // view from its own list alone. A cancelled pass leaves at once, its batch already handed
    // over.
    if (!collected && !pass(contacts)) return;
    if ((collected || IsFavoritesActive()) && !pass(*FCollAdrs)) return;
    // Not sorted here, since LoadContacts sorts once more after the quick-add row is in.
    FillBatch(batch, false);
}

bool TContactsForm::ContactPassesFilters(TContact& Contact, TContactGroup* Group, int idAccount,
                                         const QString& FindText, qint32 ExcludeFieldID) {
    // All tests must pass, and the first failure ends them. ExcludeFieldID reaches just the column
    // filters: a caller giving a field's id learns whether the contact would pass with that
    // field's own filter left out.
    if (HidePrivateInModule[miContacts] && ContLoadIsPrivate(Contact)) return false;
    if (!PassesQuickFilters(Contact)) return false;
    // The members as a set, made once per group and load.
    if (Group) {
        // The group's pointer alone would not do as the key, because the same group can have other
        // members by the next fill.
        if (FMemberSetOf != Group || FMemberSetStamp != FFillCount) {
            FMemberSet.clear();
            for (const QString& id : Group->GetContacts()) FMemberSet.insert(id.toLongLong());
            FMemberSetOf = Group;
            FMemberSetStamp = FFillCount;
        }
        if (!FMemberSet.contains(Contact.idItem())) return false;
    }
    if (idAccount != 0 && idAccount != Contact.idAccount()) return false;
    if (!FindText.isEmpty() &&
        !ItemMatchesFilter(FindText, [this, &Contact](const QString& Term) { return QuickFindMatches(Contact, Term); },
                           false))
        return false;
    if (FFilters && !PassesColumnFilters(Contact, ExcludeFieldID)) return false;
    if (IsFavoritesActive() && !Contact.Favorite()) return false;
    // The tags' text is made only for a tag filter to test.
    if (!FTagsFiltered.isEmpty() && !MatchesTagFilter(FTagsFiltered, Contact.GetTags())) return false;
    if (FAIFilter && !FAIFilter->Pass(Contact)) return false;
    // The range includes its start and excludes its end, and it is tested just when both ends are
    // set.
    if (FModiFilterAfter != 0 && FModiFilterBefore != 0 &&
        !(FModiFilterAfter <= Contact.LastChanged() && Contact.LastChanged() < FModiFilterBefore))
        return false;
    return true;
}

bool TContactsForm::PassesQuickFilters(TContact& Contact) const {
    if (QuickFilterAttachments) {
        // The id set exists during a load with this filter on; without it the attachment names
        // decide alone.
        if (FAttachIDs && FAttachIDs->count(Contact.idItem()) == 0) return false;
        if (Contact.GetAttachmentNames().isEmpty()) return false;
    }
    if (QuickFilterPhones && !HasPhone(Contact)) return false;
    if (QuickFilterEmails && !HasEmail(Contact)) return false;
    if (QuickFilterAddresses && !HasPostalAddress(Contact)) return false;
    return true;
}

bool TContactsForm::HasPhone(TContact& Contact) {
    return ContLoadAnyField(Contact, ftPhone, [](const QString& V) { return !V.trimmed().isEmpty(); });
}

bool TContactsForm::HasEmail(TContact& Contact) {
    return ContLoadAnyField(Contact, ftInternet, [](const QString& V) {
        const QString value = V.trimmed();
        if (value.isEmpty()) return false;
        if (IsEmail(value)) return true;
        // A name followed by the address in angle brackets.
        const qsizetype open = value.lastIndexOf(u'<');
        // The last opening bracket counts, so the name before it may contain one too. In a text of
        // 13 characters with the bracket at 4 and the closing one last, the 13 - 4 - 2 = 7
        // characters from 5 on are tested.
        return open >= 0 && value.endsWith(u'>') && IsEmail(value.mid(open + 1, value.size() - open - 2).trimmed());
    });
}

bool TContactsForm::HasPostalAddress(TContact& Contact) {
    return ContLoadAnyField(Contact, ftAddress, [](const QString& V) { return !V.trimmed().isEmpty(); });
}

bool TContactsForm::PassesColumnFilters(TContact& Contact, qint32 ExcludeFieldID) {
    // Each line is a field id, an equals sign and a value. Normally the values listed are the ones
    // hidden; a field that also has an ~INCLUDE~ line shows just the values listed. Marker lines
    // test nothing by themselves, and lines without a numeric id are ignored.
    const QStringList& lines = *FFilters;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        bool ok = false;
        const qint32 id = line.left(eq).trimmed().toInt(&ok);
        if (!ok) continue;
        // The split is at the first equals sign, so a value may hold more: "12=a=b" is field 12
        // with the value "a=b".
        const QString value = line.mid(eq + 1);
        if (id == ExcludeFieldID || id == 95 || value == u"~AND~" || value == u"~INCLUDE~") continue;
        const QString prefix = QString::number(id) + u'=';
        const QString text = GetFilterCellText(Contact, id);
        if (lines.contains(prefix + QStringLiteral("~INCLUDE~"))) {
            // The whole line is looked up, so the match is exact, case included. With
            // "12=~INCLUDE~" and "12=a" present, a contact showing "b" looks for "12=b" and fails.
            if (!lines.contains(prefix + text)) return false;
        } else if (text == value) {
            return false;
        }
    }
    // Field 95 was skipped in the loop because a contact can have several tags, which one text
    // comparison would not cover.
    if (ExcludeFieldID != 95) return MatchesFilterList(Contact.GetTags(), QStringLiteral("95"), lines);
    return true;
}

QString TContactsForm::GetFilterCellText(TContact& Contact, qint32 FieldID) {
    switch (FieldID) {
    case 91: return GetLangStrItem(239, int(Contact.GetStatus()));
    // The names themselves are not compared: the column has two filter values, empty and this
    // fixed text.
    case 92: return Contact.GetAttachmentNames().isEmpty() ? QString() : GetLangStr(2304);
    // A filter value has to fit on one line of the filter list, so line breaks become spaces.
    case 99: return FContView->GetFieldText(Contact, FieldID, false).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    default: return FContView->GetFieldText(Contact, FieldID, false);
    }
}

void TContactsForm::RebuildColumns() {
    // Each group keeps its own columns, sort and selection.
    FContView->Load(GetFocusedGroupID());
    QHeaderView* header = ContactsVT->header();
    if (PeopleLayout()) {
        header->hide();
        ContactsVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ContactsVT->setAllColumnsShowFocus(true);
        FContactsModel->SetFields({}, {});
        // The one card column fills the list, whatever the table hid.
        ContactsVT->setColumnHidden(0, false);
        // With empty fields the model has one column, and stretching the last section makes it as
        // wide as the list.
        header->setStretchLastSection(true);
    } else {
        header->show();
        header->setStretchLastSection(false);
        ContactsVT->setAllColumnsShowFocus(false);
        // A click on the focused cell edits it.
        ContactsVT->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        std::vector<qint32> fields;
        QStringList captions;
        FContactsModel->HeaderHints.clear();
        TFieldList& columns = FContView->Fields();
        // The fields, captions and hints are built in step, so the same i is the model's column
        // and the view field's place in the loops here.
        for (qsizetype i = 0; i < columns.Count(); ++i) {
            const qint32 id = columns.Get(i)->idField();
            fields.push_back(id);
            const QString name = FContView->GetFieldName(id);
            // These three columns have no caption; their name is still found in the header's hint.
            captions << ((id == 91 || id == 92 || id == 97) ? QString() : name.toUpper());
            FContactsModel->HeaderHints << GetLangStr(2320).replace(QStringLiteral("%s"), name);
        }
        // The columns must be in the model before they can be hidden or given a width, so that
        // loop comes after this call.
        FContactsModel->SetFields(fields, captions);
        bool firstVisible = true;
        for (qsizetype i = 0; i < columns.Count(); ++i) {
            const TField* column = columns.Get(i);
            ContactsVT->setColumnHidden(int(i), !column->Visible());
            // A field without a stored width keeps the one the header gives it.
            if (column->Width() > 0) ContactsVT->setColumnWidth(int(i), column->Width());
            if (column->Visible() && firstVisible) {
                firstVisible = false;
                ContactsVT->setProperty("FirstColumnMargin", 6);
            }
        }
        SetHeaderSort(header, *FContView);
        // Columns move only while no column filter is shown.
        header->setSectionsMovable(ContactsVTHeaderDragging());
    }
    // Lowered at the end, so that LoadContacts leaves the columns alone until they change again.
    FieldsChanged = false;
}
