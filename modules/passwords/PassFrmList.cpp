// The passwords window's entries list: editing in place, the quick-add
// row, sorting, clicks and links, hints, drops and the copies.
#include "modules/passwords/PassFrm.h"

#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/URLDetection.h"
#include "modules/passwords/PassClipboard.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassGroupsTree.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemOperations.h"
#include "core/settings/ActionLog.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/SelIconDlg.h"
#include "modules/frames/TagMarkup.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/widgets/VTEditors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolButton>

namespace {

bool PassFrmListEditableField(qint32 idField, bool AddNewRow) {
    if (AddNewRow) return !(idField >= 890 && idField <= 895) && idField != 899 && idField != 0;
    return idField != 803 && !(idField >= 890 && idField <= 892) && idField != 895 && idField != 899 &&
           idField != 893 && idField != 894 && idField != 0;
}

} // namespace

void TPasswordsForm::SetFocusedNode(TPassTreeView* Tree, const QModelIndex& Node) {
    Tree->selectionModel()->setCurrentIndex(Node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TPasswordsForm::PassEntriesVTEditing(const QModelIndex& Node, bool AddNewRow) const {
    if (!Node.isValid()) return false;
    const TPassEntriesModel* model = AddNewRow ? FAddNewModel : FEntriesModel;
    const qint32 field = model->FieldOf(Node.column());
    if (AddNewRow || IsAddNewNode(Node)) return PassFrmListEditableField(field, true);
    if (FEntriesModel->Card) return false;
    TPassEntry* entry = FEntriesModel->EntryAt(Node.row());
    return entry && !entry->GetReadOnly() && PassFrmListEditableField(field, false);
}

std::unique_ptr<TVTCustomEditor> TPasswordsForm::CreateEditor(TPassTreeView* Tree, const QModelIndex& Node,
                                                              int Column) {
    const bool addNew = Tree == PassEntriesAddNewVT;
    const QModelIndex cell = Node.siblingAtColumn(std::max(0, Column));
    if (!PassEntriesVTEditing(cell, addNew)) return nullptr;
    TPassEntriesModel* model = addNew ? FAddNewModel : FEntriesModel;
    TPassEntry* entry = addNew ? (FAddNewList->Count() ? FAddNewList->Get(0) : nullptr) : model->EntryAt(Node.row());
    if (!entry) return nullptr;
    const qint32 field = model->FieldOf(cell.column());
    FAddNewEditColumn = addNew ? cell.column() : -1;
    const QString text = addNew && model->Card ? QString() : entry->GetFieldByID(field);
    auto editor = std::make_unique<TVTTextEdit>(
        text, [this, addNew](QAbstractItemView*, const QVariant& data) { NewData(addNew, data.toString()); },
        field == 801, false, addNew);
    if (addNew) {
        editor->WantTabs = true;
        editor->DontEndOnUpDown = true;
    }
    return editor;
}

void TPasswordsForm::NewData(bool AddNewRow, const QString& Text) {
    if (AddNewRow) {
        if (FAddNewEditColumn < 0 || FAddNewList->Count() == 0) return;
        const qint32 field = FAddNewModel->Card ? 801 : FAddNewModel->FieldOf(FAddNewEditColumn);
        FAddNewEditColumn = -1;
        TPassEntry* entry = FAddNewList->Get(0);
        if (entry->GetFieldByID(field) != Text) entry->SetFieldByID(field, Text);
        const bool enter = TreeEditDoneWithEnterKey(PassEntriesAddNewVT);
        const bool overRow = PassEntriesAddNewVT->rect().contains(PassEntriesAddNewVT->mapFromGlobal(QCursor::pos()));
        if (enter || !overRow) QTimer::singleShot(0, this, [this] { CommitAddNew(false); });
        return;
    }
    TPassEntry* entry = GetFocusedPassEntry();
    if (!entry) return;
    const qint32 field = FEntriesModel->FieldOf(PassEntriesVT->currentIndex().column());
    if (field == 895) entry->SetTags(Text);
    else entry->SetFieldByID(field, Text);
    entry->Store(false);
    FEntriesModel->RowChanged(PassEntriesVT->currentIndex().row());
    ShowPassEntry(true);
}

bool TPasswordsForm::EditAddNewColumn(int Column) {
    if (!PassEntriesAddNewVT->isVisible() || FAddNewModel->NodeCount() == 0) return false;
    const QModelIndex cell = FAddNewModel->index(0, FAddNewModel->Card ? 0 : Column);
    if (!PassEntriesVTEditing(cell, true)) return false;
    FAddNewModel->SetMark(0, nmNewEntryEditing);
    if (FEntriesModel->NodeCount() > 0 && IsAddNewNode(FEntriesModel->index(0, 0))) FEntriesModel->SetMark(0, nmNewEntryEditing);
    PassEntriesAddNewVT->setFocus();
    PassEntriesAddNewVT->setCurrentIndex(cell);
    PassEntriesAddNewVT->edit(cell);
    return PassEntriesAddNewVT->IsEditing();
}

int TPasswordsForm::NextAddNewColumn(int From, bool Forward) const {
    const int count = FAddNewModel->columnCount();
    if (count == 0) return -1;
    QHeaderView* header = PassEntriesVT->header();
    int visual = header->visualIndex(From);
    for (int step = 0; step < count; ++step) {
        visual = Forward ? (visual + 1) % count : (visual - 1 + count) % count;
        const int logical = header->logicalIndex(visual);
        if (!PassEntriesVT->isColumnHidden(logical)) return logical;
    }
    return -1;
}

void TPasswordsForm::CommitAddNew(bool Discard) {
    if (!PassEntriesAddNewVT->isVisible() || FAddNewList->Count() == 0) return;
    TPassEntry* entry = FAddNewList->Get(0);
    if (entry->Modified() && !entry->IsEmpty()) {
        if (!Discard) {
            FJustCommitedID = entry->idItem();
            TPassGroup* group = GetFocusedGroup();
            if (group) {
                group->AddPassEntry(QString::number(entry->idItem()));
                group->StorePassEntries(false);
                entry->SetAccess(group->Access());
                if (entry->GetStatusReadOnly()) entry->SetStatusReadOnly(false);
            }
            entry->Store(false);
            OfferDataPassword(entry->idItem());
            if (group) entry->UpdateGroupNames();
            TPassEntry* copy = FPassView->Entries().AddNew();
            copy->Assign(*entry, true);
            copy->SetModified(false);
            if (PassUndoStack) PassUndoStack->AddStored(*copy);
        }
        FAddNewModel->Clear();
        FAddNewList->Clear();
        LoadPassEntries(QString(), false);
        // The new entry is the list's current row: the list takes the keys,
        // so that Edit and Delete work on it at once.
        if (!Discard && GetFocusedPassEntry()) PassEntriesVT->setFocus();
        UpdateCommandActions();
        return;
    }
    if (Discard && entry->Modified()) {
        FAddNewModel->Clear();
        FAddNewList->Clear();
        LoadPassEntries(QString(), false);
        return;
    }
    FAddNewModel->SetMark(0, nmNewEntry);
    if (FEntriesModel->NodeCount() > 0 && IsAddNewNode(FEntriesModel->index(0, 0))) FEntriesModel->SetMark(0, nmNewEntry);
}

void TPasswordsForm::AddNewEditCancelled() {
    FAddNewEditColumn = -1;
    CommitAddNew(true);
    PassEntriesVT->blockSignals(true);
    PassEntriesVT->setFocus();
    PassEntriesVT->blockSignals(false);
    PassEntriesAddNewVT->viewport()->update();
}

void TPasswordsForm::ResortEntries() {
    FPassView->Sort();
    std::vector<TPassEntry*> order;
    TPassEntryList& entries = FPassView->Entries();
    order.reserve(size_t(entries.Count()));
    for (qsizetype i = 0; i < entries.Count(); ++i) order.push_back(entries.Get(i));
    FEntriesModel->Reorder(order);
    if (PassEntriesVT->currentIndex().isValid()) PassEntriesVT->scrollTo(PassEntriesVT->currentIndex());
}

void TPasswordsForm::PassEntriesVTHeaderClick(int Column, Qt::KeyboardModifiers Shift) {
    const qint32 field = FEntriesModel->FieldOf(Column);
    if (field == 0) return;
    if (Shift & Qt::ControlModifier) {
        FPassView->AddSortFiled(field);
    } else if (qAbs(FPassView->SortField()) == field) {
        FPassView->SetSortField(-FPassView->SortField());
    } else {
        FPassView->SetSortField(field);
    }
    const qint32 sort = FPassView->SortField();
    PassEntriesVT->header()->setSortIndicatorShown(true);
    PassEntriesVT->header()->setSortIndicator(FEntriesModel->ColumnOfField(qAbs(sort)),
                                              sort < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    ResortEntries();
}

void TPasswordsForm::PassEntriesVTClickAt(const QModelIndex& Node, bool OnText, const QString& Link) {
    if (!Node.isValid()) return;
    if (!IsAddNewNode(Node)) CommitAddNew(false);
    TPassEntry* entry = FEntriesModel->EntryAt(Node.row());
    if (!entry || IsAddNewNode(Node)) return;
    const bool card = FEntriesModel->Card;
    const qint32 field = card ? 801 : FEntriesModel->FieldOf(Node.column());
    QString target = Link;
    // A card opens only a link of its title; a table cell also its whole
    // value when that is an address.
    if (target.isEmpty() && !card && (!PassFieldMasked(*entry, field) || Settings::Passwords::ShowPassField))
        target = PassCellLinkTarget(entry->GetFieldByID(field), field, OnText);
    if (!target.isEmpty()) {
        try {
            if (OpenLinkHook) OpenLinkHook(target);
            else OpenLink(target, QString(), true);
        } catch (const EDeadLinkDecision& decision) {
            if (!decision.Remove()) return;
            // The user chose to drop the dead link: from every field of a
            // card, from the clicked field of a table.
            std::vector<qint32> fields;
            if (card)
                for (qsizetype i = 0; i < entry->Fields().Count(); ++i) fields.push_back(entry->Fields().Get(i)->idField());
            else
                fields.push_back(field);
            bool changed = false;
            for (const qint32 id : fields) {
                QString value = entry->GetFieldByID(id);
                if (ReplaceLinkText(value, target)) {
                    entry->SetFieldByID(id, value);
                    changed = true;
                }
            }
            if (changed) entry->Store(false);
            LoadPassEntries(QString(), false);
        }
        return;
    }
    if (field == 891 && !entry->GetReadOnly()) {
        entry->SetStatus(entry->GetStatus() == isPrivate ? isPublic : isPrivate);
        entry->Store(false);
        FEntriesModel->RowChanged(Node.row());
    }
}

void TPasswordsForm::PassEntriesVTDblClickAt(const QModelIndex& Node) {
    if (!Node.isValid()) {
        AddEntry();
        return;
    }
    if (IsAddNewNode(Node)) {
        EditAddNewTimer->start();
        return;
    }
    TPassEntry* entry = FEntriesModel->EntryAt(Node.row());
    if (!entry) return;
    const qint32 field = FEntriesModel->Card ? 801 : FEntriesModel->FieldOf(Node.column());
    const QString value = entry->GetFieldByID(field);
    if ((field == 802 || field == 803 || field == 804) && !value.isEmpty()) {
        if (CopyPassCellText(value)) CopiedTimer->start();
        return;
    }
    EditEntry();
}

void TPasswordsForm::PassEntriesVTFocusChanged(const QModelIndex& Node) {
    if (Node.isValid() && IsAddNewNode(Node) && !FInLoad) {
        // The placeholder hands the work to the quick-add row.
        PassEntriesVT->selectionModel()->clearSelection();
        FAddNewModel->SetMark(0, nmNewEntryEditing);
        EditAddNewColumn(std::max(0, Node.column()));
        return;
    }
    if (FInLoad) return;
    TPassEntry* entry = Node.isValid() ? FEntriesModel->EntryAt(Node.row()) : nullptr;
    const QString id = entry ? QString::number(entry->idItem()) : QString();
    // The pane follows the focus; after a load that left no entry focused it
    // may still show one that is gone.
    if (FPassSelectedID.join(u',').trimmed() != id || (entry ? entry->idItem() : 0) != LastShownPassEntryID)
        ShowPassEntryTimer->start();
    FPassSelectedID = id.isEmpty() ? QStringList() : QStringList{id};
    UpdateActions();
}

void TPasswordsForm::ListSortPMPopup() {
    ListSortPM->clear();
    const qint32 current = FPassView->SortField();
    for (qint32 field : {801, 896, 894, 893}) {
        QString caption = field == 893 ? GetLangStr(248) : FPassView->GetFieldName(field);
        const bool checked = qAbs(current) == field;
        if (checked && field != 893) caption += current < 0 ? QStringLiteral(" \u2193") : QStringLiteral(" \u2191");
        QAction* a = ListSortPM->addAction(caption);
        a->setCheckable(true);
        a->setChecked(checked);
        a->setProperty("HelpContext", field);
        connect(a, &QAction::triggered, this, [this, field] { ListSortItemClick(field); });
    }
}

void TPasswordsForm::ListSortItemClick(qint32 idField) {
    const qint32 current = FPassView->SortField();
    if (qAbs(current) != idField || idField == 893) FPassView->SetSortField(idField == 801 ? 801 : -idField);
    else FPassView->SetSortField(-current);
    LoadPassEntries(QString(), false);
    ListSortBtn->setToolTip(ListSortHint());
}

QString TPasswordsForm::ListSortHint() const {
    const qint32 sort = FPassView->SortField();
    if (sort == 0) return GetLangStr(533);
    return GetLangStr(6154) + u' ' + FPassView->GetFieldName(qAbs(sort)) +
           (sort < 0 ? QStringLiteral(" \u2193") : QStringLiteral(" \u2191"));
}

void TPasswordsForm::PassEntriesVTResize() {
    const bool card = FEntriesModel->Card;
    ListSortBtn->setVisible(card);
    if (card) {
        ListSortBtn->move(PassEntriesVT->width() - ListSortBtn->width() - ScaleByDPI(4), ScaleByDPI(6));
        ListSortBtn->raise();
    }
    int width = PassEntriesVT->viewport()->width();
    if (card) width -= ListSortBtn->width() + ScaleByDPI(4);
    // Over the placeholder, the list's first row (the viewport starts below
    // the header already), exactly as tall, so that no entry hides under it.
    if (FEntriesModel->NodeCount() > 0 && IsAddNewNode(FEntriesModel->index(0, 0)))
        if (const int h = PassEntriesVT->visualRect(FEntriesModel->index(0, 0)).height(); h > 0)
            PassEntriesAddNewVT->setFixedHeight(h);
    PassEntriesAddNewVT->setGeometry(PassEntriesVT->viewport()->x(), PassEntriesVT->viewport()->y(),
                                     std::max(1, width), PassEntriesAddNewVT->height());
    PassEntriesAddNewVT->horizontalScrollBar()->setValue(PassEntriesVT->horizontalScrollBar()->value());
    if (card) PassEntriesAddNewVT->raise();
}

QString TPasswordsForm::EntryLinkAt(const QModelIndex& Node, const QPoint& Pos) const {
    if (!Node.isValid()) return {};
    QStyleOptionViewItem option;
    option.initFrom(PassEntriesVT);
    option.widget = PassEntriesVT;
    option.font = PassEntriesVT->font();
    option.rect = PassEntriesVT->visualRect(Node);
    return static_cast<TPassEntriesDelegate*>(FListDelegate)->LinkAt(option, Node, Pos);
}

QString TPasswordsForm::EntryHintAt(const QPoint& Pos, Qt::CursorShape& Cursor) {
    Cursor = Qt::ArrowCursor;
    const QModelIndex node = PassEntriesVT->indexAt(Pos);
    if (!node.isValid() || IsAddNewNode(node)) {
        FHintID = 0;
        FHintText.clear();
        return {};
    }
    TPassEntry* entry = FEntriesModel->EntryAt(node.row());
    if (!entry) return {};
    const QString link = EntryLinkAt(node, Pos);
    if (!link.isEmpty()) {
        Cursor = Qt::PointingHandCursor;
        return GetLinkHint(link);
    }
    if (FEntriesModel->Card) {
        // The entry's visible text, kept per entry and change.
        if (FHintID != entry->idItem() || FHintChanged != entry->LastChanged()) {
            FHintID = entry->idItem();
            FHintChanged = entry->LastChanged();
            FHintText = GetVisiblePassEntryText(*entry);
        }
        return FHintText;
    }
    const qint32 field = FEntriesModel->FieldOf(node.column());
    const QString value = entry->GetFieldByID(field);
    if (PassFieldMasked(*entry, field) && !Settings::Passwords::ShowPassField) return {};
    const QString target = PassCellLinkTarget(value, field, true);
    if (!target.isEmpty()) {
        Cursor = Qt::PointingHandCursor;
        return GetLinkHint(target);
    }
    if (PassEntriesVT->currentIndex() == node && PassEntriesVTEditing(node, false)) Cursor = Qt::IBeamCursor;
    return value;
}

bool TPasswordsForm::PassEntriesVTDragOver(const QModelIndex& Target, int Place) const {
    if (!Target.isValid() || IsAddNewNode(Target)) return false;
    return Place == 1 || Place == 3;
}

void TPasswordsForm::PassEntriesVTDragDrop(const QModelIndex& Target, int Place) {
    // The selected rows, in order, go before or after the target row.
    std::vector<TPassEntry*> moving, rest;
    QSet<int> selected;
    for (const QModelIndex& i : PassEntriesVT->selectionModel()->selectedRows())
        if (!IsAddNewNode(i)) selected.insert(i.row());
    TPassEntry* target = FEntriesModel->EntryAt(Target.row());
    if (selected.isEmpty() || !target || selected.contains(Target.row())) {
        if (selected.contains(Target.row())) return;
    }
    for (int row = 0; row < FEntriesModel->NodeCount(); ++row) {
        if (FEntriesModel->Node(row).Mark != 0) continue;
        (selected.contains(row) ? moving : rest).push_back(FEntriesModel->EntryAt(row));
    }
    std::vector<TPassEntry*> order;
    for (TPassEntry* e : rest) {
        if (e == target && Place == 1) order.insert(order.end(), moving.begin(), moving.end());
        order.push_back(e);
        if (e == target && Place == 3) order.insert(order.end(), moving.begin(), moving.end());
    }
    FEntriesModel->Reorder(order);
    FPassView->SetSortFields({QStringLiteral("0")});
    PassEntriesVT->header()->setSortIndicatorShown(false);
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i]->Index() != int(i)) order[i]->SetIndex(qint32(i));
    FPassView->Entries().Store(false);
    FPassView->Store();
}

// ---- Copies ---------------------------------------------------------------------

void TPasswordsForm::CopyUserMIClick() {
    CopyPassEntryField(GetFocusedPassEntry(), PassFieldUserName);
}

void TPasswordsForm::CopyPassMIClick() {
    CopyPassEntryField(GetFocusedPassEntry(), PassFieldPassword);
}

void TPasswordsForm::AutoTypeExecute() {
    QWidget* main = qobject_cast<QWidget*>(MainForm());
    AutoTypePassEntry(main ? main : window(), GetFocusedPassEntry());
}

void TPasswordsForm::UpdateActions() {
    const int selected = SelectedEntryCount();
    TPassEntry* entry = GetFocusedPassEntry();
    CopyUsernameAction->setEnabled(PassCopyEnabled(selected, entry, PassFieldUserName));
    CopyPasswordAction->setEnabled(PassCopyEnabled(selected, entry, PassFieldPassword));
    AutoTypeAction->setEnabled(PassAutoTypeEnabled(selected, entry));
    UpdateCommandActions();
}

void TPasswordsForm::CopiedTimerTimer() {
    CopiedTimer->stop();
    UpdateStatus();
}

void TPasswordsForm::ScrollTimerTimer() {
    TPassTreeView* tree = PassEntriesVT->underMouse() ? PassEntriesVT : GroupsVT;
    QScrollBar* bar = tree->verticalScrollBar();
    if (FScrollDirection == 4) bar->setValue(bar->value() + bar->singleStep());
    else if (FScrollDirection == 3) bar->setValue(bar->value() - bar->singleStep());
    else ScrollTimer->stop();
}

// ---- Painting, widths and icons ----------------------------------------------------

QString TPasswordsForm::GetCellUserText(TPassEntry& Entry, char Kind) {
    TDB& db = FPassView->DB();
    if (!db.NetworkDB()) return {};
    QString key = QChar::fromLatin1(Kind) + QString::number(Entry.idItem());
    if (Kind == 'e') key += u':' + QString::number(Entry.LastChanged().Value(), 'g', 17);
    else if (Kind == 'u') key += u':' + QString::number(Entry.Access());
    if (const auto it = FCellTexts.constFind(key); it != FCellTexts.constEnd()) return *it;
    QString text;
    try {
        if (Kind == 'c') text = GetItemCreatorName(db, Entry.idItem());
        else if (Kind == 'e') text = GetItemEditorName(db, Entry.idItem());
        else text = GetItemReadersText(Entry);
    } catch (const std::exception& e) {
        // A cell without the name rather than a failing paint.
        AddLog(QStringLiteral("Passwords list: a user name could not be read: ") + QString::fromUtf8(e.what()));
    }
    FCellTexts.insert(key, text);
    return text;
}

void TPasswordsForm::UpdatePaintState(bool ForPaint) {
    FPaint->FindText = FindCB->text().trimmed();
    FPaint->FindField = Settings::Passwords::FindField;
    FPaint->Icons = FGroupIcons.get();
    if (!ForPaint || FIconsKnownAt != FEntriesModel->Changes()) {
        bool icons = false;
        for (int row = 0; row < FEntriesModel->NodeCount() && !icons; ++row) {
            const TPassEntriesModel::TNode& node = FEntriesModel->Node(row);
            icons = node.Mark == 0 && node.Entry && node.Entry->IconIndex() >= 0;
        }
        FHasIcons = icons;
        FIconsKnownAt = FEntriesModel->Changes();
    }
    FPaint->HasIcons = FHasIcons;
}

int TPasswordsForm::GroupsCountWidth() {
    int widest = 0;
    if (!Settings::Passwords::ShowCount) return widest;
    QFont font = GroupsVT->font();
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
    const QFontMetrics metrics(font);
    for (QModelIndex n = GroupsVT->indexAt(QPoint(1, 1)); n.isValid(); n = GroupsVT->indexBelow(n)) {
        if (GroupsVT->visualRect(n).top() > GroupsVT->viewport()->height()) break;
        widest = std::max(widest, metrics.horizontalAdvance(FGroups->StaticText(n, true)));
    }
    return widest;
}

void TPasswordsForm::UpdateGroupCounts(const QHash<QString, int>& Before) {
    const std::vector<QModelIndex> changed = FGroups->ShownCountsChanged(Before);
    if (changed.empty()) return;
    QWidget* port = GroupsVT->viewport();
    if (GroupsCountWidth() != FGroupsDelegate->CountWidth) {
        port->update();
        return;
    }
    for (const QModelIndex& n : changed) {
        const QRect row = GroupsVT->visualRect(n);
        port->update(QRect(0, row.top(), port->width(), row.height()));
    }
}

void TPasswordsForm::PassEntriesPanCanResize() {
    const int width = PassEntriesPan->width();
    if (width == FPanWidth) return;
    FPanWidth = width;
    if (FEntriesModel->Card || FLoading || FEntriesModel->Fields().empty()) return;
    ApplyViewColumns(PassEntriesVT, *FPassView, PassEntriesVT->width(), PassEntriesAddNewVT);
}

void TPasswordsForm::PickIconExecute() {
    TPassEntry* focused = GetFocusedPassEntry();
    if (!focused) return;
    int icon = focused->IconIndex();
    const bool siteIcon = IsURL(focused->GetFieldByID(805).trimmed(), true);
    FavIconRequested = false;
    const bool ok =
        SelectIcon(MainImageList(TMainImageList::NotesIL), *FGroupIcons, icon, false, true, siteIcon, false);
    const bool favIcon = FavIconRequested;
    if (ok) {
        for (const QModelIndex& row : PassEntriesVT->selectionModel()->selectedRows()) {
            if (IsAddNewNode(row)) continue;
            TPassEntry* entry = FEntriesModel->EntryAt(row.row());
            if (!entry || entry->GetReadOnly()) continue;
            entry->SetIconIndex(icon);
            entry->Store(false);
        }
        FIconsKnownAt = 0;
        PassEntriesVT->viewport()->update();
    } else if (favIcon) {
        if (OnFetchFavicon) OnFetchFavicon(*this);
        else FetchFaviconExecute();
    }
}
