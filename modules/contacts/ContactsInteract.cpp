// The contact list under the mouse and the keyboard: header clicks with
// the filter marks, column moves and resizes, the row order, clicks on
// stars, links, status and check-box cells, double clicks and keys,
// cursors and hints, the focus rules, in-place editing of existing rows,
// manual order by dragging, and where the sort button and the quick-add
// strip sit.
#include "modules/contacts/ContactsForm.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/URLDetection.h"
#include "modules/contacts/ContactsList.h"
#include "modules/frames/TagMarkup.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// These flags are for the name line of the layout without table fields. Table cells are measured
// with DT_SINGLELINE alone, because ContactsLinkAt centres their text area itself.
constexpr int ContActLine = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;

// The metrics may hold no list row height, so zero or less falls back to 24. This keeps the editor
// bounds and the drag edge zones from collapsing to nothing.
int ContActListRow() {
    const int row = ProgramRowMetrics().ListRow;
    return row > 0 ? row : 24;
}

// A painter that measures in a font without a widget to paint on.
struct TContActMeasure {
    // Device must stay declared before Canvas: members are destroyed in reverse order, and a
    // QPainter has to end before the image it paints on goes away.
    QImage Device{1, 1, QImage::Format_ARGB32};
    QPainter Canvas{&Device};
    explicit TContActMeasure(const QFont& Font) { Canvas.setFont(Font); }
};

} // namespace

// ---- Header ------------------------------------------------------------------------------

void TContactsForm::ContactsVTHeaderClick(int Column, Qt::KeyboardModifiers Modifiers, int HeaderX) {
    // A click on the filter mark opens the column's filter and leaves the order alone. Any other
    // click sorts: the view's contact list is sorted first, then the model takes over that order
    // row by row, and the new sort is stored with the view.
    QHeaderView* header = ContactsVT->header();
    if (Column < 0 || Column >= header->count()) return;
    const qint32 field = FContactsModel->FieldOf(Column);
    if (FFilters) {
        // The filter mark: the last 17 pixels of the column.
        const int right = header->sectionViewportPosition(Column) + header->sectionSize(Column);
        // For a column that starts at 100 and is 80 wide, right is 180, so the mark covers x from
        // 163 to 179, which is 17 pixels.
        if (HeaderX >= right - 17 && HeaderX <= right - 1) {
            // A click on the same column's mark within 500 ticks of the filter closing does
            // nothing. Without this, a click meant to close the filter would open it again at
            // once.
            if (FLastFilterFieldID == field && ShellTickCount() - FFilterClosedTick <= 500) return;
            ShowColumnFilter(field);
            return;
        }
    }
    ApplyHeaderClick(ContactsVT, *FContView, Column, Modifiers, false);
    FContView->Sort();
    // Both places that reorder rows here, this one and the drop of dragged rows, clear the
    // signature so that it no longer describes the earlier order.
    FSortSignature = 0;
    // The model gets its own list of pointers in the freshly sorted order, so FContView->Sort()
    // has to run before this loop. The contacts themselves stay where they are.
    std::vector<TContact*> order;
    TContactList& contacts = FContView->Contacts();
    order.reserve(size_t(contacts.Count()));
    for (qsizetype i = 0; i < contacts.Count(); ++i) order.push_back(contacts.Get(i));
    FContactsModel->Reorder(order);
    SortListNodes();
    FContView->Store();
    ResetNodeHeights(ContactsVT);
    ContactsVTResize();
}

// Columns can be moved only while the filters are off.
bool TContactsForm::ContactsVTHeaderDragging() const {
    return !FFilters;
}

// After a column move, finds the first visible column from the left, notes it on the list for its
// margin, and then copies the order, widths and hidden state to the quick-add strip.
void TContactsForm::ContactsVTHeaderDragged() {
    FContView->SetPersistentWidths(nullptr);
    int first = -1;
    QHeaderView* header = ContactsVT->header();
    for (int v = 0; v < header->count() && first < 0; ++v)
        if (!header->isSectionHidden(header->logicalIndex(v))) first = header->logicalIndex(v);
    ContactsVT->setProperty("FirstColumnMargin", 6);
    ContactsVT->setProperty("FirstColumn", first);
    // The strip's columns follow the list's.
    QHeaderView* strip = ContactsAddNewVT->header();
    // Works from left to right, so the positions before v are already settled and a move never
    // disturbs them. If the list shows columns 2, 0, 1 and the strip 0, 1, 2, the first step moves
    // column 2 to the front, and the other two then already match.
    for (int v = 0; v < header->count() && v < strip->count(); ++v) {
        const int logical = header->logicalIndex(v);
        const int at = strip->visualIndex(logical);
        if (at != v) strip->moveSection(at, v);
        ContactsAddNewVT->setColumnWidth(logical, header->sectionSize(logical));
        ContactsAddNewVT->setColumnHidden(logical, header->isSectionHidden(logical));
    }
}

// Passes a width change on to the quick-add strip at once, so the two stay aligned during the
// resize. A hidden strip is skipped, and so is a column its model doesn't have.
void TContactsForm::ContactsVTColumnResize(int Column, int NewWidth) {
    FContView->SetPersistentWidths(nullptr);
    if (ContactsAddNewVT->isVisible() && Column < FAddNewModel->columnCount())
        ContactsAddNewVT->setColumnWidth(Column, NewWidth);
}

// ---- Order and selection ----------------------------------------------------------------------

int TContactsForm::ContactsVTCompareNodes(const QModelIndex& A, const QModelIndex& B) const {
    // A quick-add node compares lower than any contact, and two of them compare equal. They are
    // settled first because the comparison below needs a contact on both sides; if one is missing,
    // the rows count as equal.
    const bool quickA = IsQuickAddNode(A), quickB = IsQuickAddNode(B);
    if (quickA || quickB) return quickA == quickB ? 0 : (quickA ? -1 : 1);
    TContact* a = FContactsModel->ContactAt(A.row());
    TContact* b = FContactsModel->ContactAt(B.row());
    return a && b ? FContView->CompareItem(a, b) : 0;
}

// True when a selection change adds and removes nothing while the model is moving a single row,
// which means the same contacts are still selected.
bool TContactsForm::SameContactsChosen(const QItemSelection& Chosen, const QItemSelection& LetGo) const {
    return Chosen.isEmpty() && LetGo.isEmpty() && FContactsModel && FContactsModel->OneRowMoving();
}

void TContactsForm::ContactsVTChange(QTreeView* Sender, const QModelIndex& Node) {
    QItemSelectionModel* selection = Sender->selectionModel();
    QAbstractItemModel* model = Sender->model();
    if (!selection || !model || model->rowCount() == 0) return;
    const QModelIndex first = model->index(0, 0);
    if (Node.isValid() && Node.siblingAtColumn(0) != first && selection->isRowSelected(0, {}))
        selection->select(first, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    UpdateCountDisplay();
}

// ---- Clicks ------------------------------------------------------------------------------------

QString TContactsForm::ContactsLinkAt(const QPoint& Pos, TContact& Contact, const QModelIndex& Node) {
    // Finds the link under a viewport position, or returns an empty string. With no table fields a
    // row is one name line and its display name is searched; otherwise the cell's marked-up text
    // is searched first and its plain text second. Clicks and mouse moves both use this, so the
    // cursor and hint agree with what a click opens.
    if (!Node.isValid()) return {};
    const QRect cell = ContactsVT->visualRect(Node);
    if (FContactsModel->Fields().empty()) {
        QFont font = ContactsVT->font();
        // The name line is measured one point larger than the list's font. A different size here
        // would shift the link positions along the line.
        font.setPointSizeF(font.pointSizeF() + 1);
        TContActMeasure measure(font);
        const QRect name = PeopleNameRect(ContactsVT, cell, Node, Contact);
        if (Pos.x() >= name.right() - 3) return {};
        const QString text = GetDisplayName(&Contact);
        // A little slack above and below the line.
        for (const int dy : {0, -2, 2}) {
            // The offset moves the tested point, not the text: a click 2 pixels below the line is
            // found with dy = -2, and one 2 pixels above it with dy = 2. The true position is
            // tried first.
            const QString link = TagTextURLAt(measure.Canvas, text, name, ContActLine, Pos.x(), Pos.y() + dy);
            if (!link.isEmpty()) return link;
        }
        return {};
    }
    const qint32 field = FContactsModel->FieldOf(Node.column());
    const int kind = GetColumnFieldType(Node.column());
    QRect area = TableTextRect(ContactsVT, cell, Node).adjusted(4, 0, -1, 0);
    // QRect::right() is the last pixel inside the cell, so the + 1 gives the real edge. For a cell
    // at 100 that is 80 wide, x from 177 on gives no link, which leaves the last three pixels
    // free. ContactsVTMouseMove uses the same limit for its hand cursor.
    if (Pos.x() >= cell.right() + 1 - 3) return {};
    if (kind != ftText && kind != ftInternet) return {};
    TContActMeasure measure(ContactsVT->font());
    const int text = ProgramRowMetrics().TextHeight > 0 ? ProgramRowMetrics().TextHeight : measure.Canvas.fontMetrics().height();
    // Centres the text line by hand: in an area 24 high with text 16 high, the top moves down by
    // 4.
    area.setTop(area.top() + (area.height() - text) / 2);
    QString link = TagTextURLAt(measure.Canvas, Contact.GetFieldByIDHTML(field), area, DT_SINGLELINE, Pos.x(), Pos.y());
    // With no marked link under the mouse, the field's whole plain text is tried as an address.
    // This doesn't depend on where in the text the mouse is, so a cell that holds just an address
    // acts as a link across its width.
    if (link.isEmpty()) link = NormalizeURL(Contact.GetFieldByID(field).trimmed(), kind == ftInternet);
    return link;
}

// Opens a link and, if it turns out to be dead and the user chooses to remove it, takes it out of
// the given fields. An empty Fields means all fields of the contact's list, which is what the name
// layout passes because it can't tell which field the link came from.
void TContactsForm::OpenContactLink(TContact& Contact, const QString& Link, const std::vector<qint32>& Fields) {
    ContactsVT->EndDrag();
    try {
        OpenLink(Link, QString(), true);
    } catch (const EDeadLinkDecision& decision) {
        if (!decision.Remove()) return;
        // The dead link leaves the fields that hold it; its text stays.
        std::vector<qint32> fields = Fields;
        if (fields.empty()) {
            const TContactFieldList& list = Contact.GetList().Fields();
            for (qsizetype i = 0; i < list.Count(); ++i) fields.push_back(list.Get(i)->idField());
        }
        bool changed = false;
        // The marked-up value is read and written back, so the field's other formatting survives.
        // Only fields that really held the link are set, and with no change at all the contact is
        // neither stored nor reloaded.
        for (qint32 id : fields) {
            QString value = Contact.GetFieldByIDHTML(id);
            if (ReplaceLinkText(value, Link)) {
                Contact.SetFieldByIDHTML(id, value);
                changed = true;
            }
        }
        if (!changed) return;
        try {
            Contact.Store(false);
        } catch (const std::exception& e) {
            WriteFailed(e);
            return;
        }
        // Reached only after a successful store; a failed one is reported above and the list is
        // not reloaded.
        LoadContacts(QString(), false);
    }
}

// The order of the tests decides what a click means: the strip starts a quick-add edit, then an
// open quick-add is committed, then come the star, links and finally cells that change their value
// on a click. Each one that applies ends the handling, so a link in a cell wins over flipping it.
void TContactsForm::ContactsVTClick(TContactsTreeView* Sender, const QPoint& Pos) {
    const QModelIndex node = Sender->indexAt(Pos);
    if (Sender == ContactsAddNewVT) {
        if (node.isValid() && IsQuickAddNode(node)) StartQuickAddEdit(node.column());
        return;
    }
    CommitQuickAdd(false);
    if (!node.isValid() || IsQuickAddNode(node)) return;
    TContact* contact = FContactsModel->ContactAt(node.row());
    if (!contact) return;
    // The star: in row coordinates.
    const QRect row = Sender->visualRect(node);
    // FFavIconRect is measured from the row's left end, not the viewport's. With the list scrolled
    // 40 pixels to the right, a click at x = 10 is at 50 in the row.
    const QPoint inRow(Pos.x() + Sender->header()->offset(), Pos.y() - row.top());
    if (FFavIconRect.contains(inRow)) {
        if (!SetContactsFavorite({contact}, !contact->Favorite())) return;
        // While the favourites are shown, a contact that loses its star no longer belongs in the
        // list, so the list is reloaded. Elsewhere the row stays and repainting is enough.
        if (IsFavoritesActive()) {
            Sender->EndDrag();
            LoadContacts(QString(), false);
            GroupsVT->viewport()->update();
        } else {
            FContactsModel->RowChanged(node.row());
            ContAvaPB->update();
            ContAva2PB->update();
            GroupsVT->viewport()->update();
        }
        return;
    }
    const QString link = ContactsLinkAt(Pos, *contact, node);
    if (FContactsModel->Fields().empty()) {
        if (!link.isEmpty()) OpenContactLink(*contact, link, {});
        return;
    }
    const qint32 field = FContactsModel->FieldOf(node.column());
    if (!link.isEmpty()) {
        OpenContactLink(*contact, link, {field});
        return;
    }
    // Stars and links are handled before this test, so a read-only contact still reacts to them.
    // What follows changes field values.
    if (contact->GetReadOnly()) return;
    const int kind = GetColumnFieldType(node.column());
    bool flipped = false;
    if (field == 91) {
        // Private becomes public, and any other status becomes private.
        contact->SetStatus(contact->GetStatus() == isPrivate ? isPublic : isPrivate);
        flipped = true;
    } else if (kind == ftCheckBox) {
        // A check box counts as ticked when its field has any text. Unticking empties the field;
        // ticking writes the language's own text for it.
        contact->SetFieldByID(field, contact->GetFieldByID(field).isEmpty() ? GetLangStrItem(27, 0) : QString());
        flipped = true;
    } else if (kind == ftYesNo) {
        const TContactField* definition = FContView->Contacts().Fields().FindField(field);
        const QStringList values = definition ? definition->Values() : QStringList();
        // Switches between the first two defined values. With values A and B, an empty field
        // becomes A, then B, then A again; any text other than A also turns into A. With fewer
        // than two values the click changes nothing and nothing is stored.
        if (values.size() >= 2)
            contact->SetFieldByID(field, contact->GetFieldByID(field) != values[0] ? values[0] : values[1]);
        flipped = values.size() >= 2;
    }
    if (!flipped) return;
    try {
        contact->Store(false);
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    FContactsModel->RowChanged(node.row());
    if (field != 91) PageShow();
}

// A double click on empty space adds a contact, one on the quick-add row starts its edit timer,
// and one on a contact opens it through the edit action.
void TContactsForm::ContactsVTDblClick(TContactsTreeView* Sender, const QPoint& Pos) {
    const QModelIndex node = Sender->indexAt(Pos);
    if (!node.isValid()) AddAction->trigger();
    else if (IsQuickAddNode(node)) EditAddNewTimer->start();
    else if (FContactsModel->ContactAt(node.row()) || Sender == ContactsAddNewVT) EditAction->trigger();
}

// ---- Keys -------------------------------------------------------------------------------------

bool TContactsForm::ContactsVTKeyDown(QKeyEvent* Event) {
    // Enter is left alone while a cell is being edited, because there it belongs to the editor,
    // and on the quick-add row, which has no contact to open.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && ContactsVT->currentIndex().isValid() &&
        !ContactsVT->IsEditing() && !IsQuickAddNode(ContactsVT->currentIndex())) {
        EditAction->trigger();
        return true;
    }
    return false;
}

// Starts editing the current cell when a printable character is typed. Returns true only once an
// editor is open; in all other cases the key is left for normal handling.
bool TContactsForm::ContactsVTKeyPress(QKeyEvent* Event) {
    const QString text = Event->text();
    // Codes up to 32 are control characters and the space, so Space, Tab and Escape don't start an
    // edit.
    if (text.isEmpty() || text.at(0).unicode() <= 32 || ContactsVT->IsEditing()) return false;
    if (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const QModelIndex node = ContactsVT->currentIndex();
    if (!node.isValid() || !ContactsVTEditing(ContactsVT, node)) return false;
    ContactsVT->edit(node);
    // The view may decline to open an editor; the key must then not be swallowed.
    if (!ContactsVT->IsEditing()) return false;
    // Typing replaces the cell's text: the key goes on to the editor.
    QWidget* editor = ContactsVT->indexWidget(node);
    QWidget* target = QApplication::focusWidget();
    // If the focus is already within the editor, that widget gets the key. Otherwise it goes to
    // the text or line edit inside the editor, since the editor may be just a frame around it.
    if (editor && (!target || (target != editor && !editor->isAncestorOf(target)))) {
        target = editor;
        if (auto* text = editor->findChild<QTextEdit*>()) target = text;
        else if (auto* line = editor->findChild<QLineEdit*>()) target = line;
    }
    if (target && target != ContactsVT) {
        if (auto* line = qobject_cast<QLineEdit*>(target)) line->selectAll();
        if (auto* text = qobject_cast<QTextEdit*>(target)) text->selectAll();
        // The list received the original event, so the editor needs one of its own. With
        // everything selected just before, the sent character replaces the old text instead of
        // being added to it.
        QKeyEvent copy(QEvent::KeyPress, Event->key(), Event->modifiers(), Event->text());
        QApplication::sendEvent(target, &copy);
    }
    return true;
}

// ---- Mouse buttons, cursor and hints ----------------------------------------------------------

bool TContactsForm::ContactsVTMouseDown(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    const QModelIndex node = ContactsVT->indexAt(pos);
    // A null rectangle means that no star is shown, so there is nothing to hold back.
    if (!node.isValid() || FFavIconRect.isNull()) return false;
    const QRect row = ContactsVT->visualRect(node);
    const QPoint inRow(pos.x() + ContactsVT->header()->offset(), pos.y() - row.top());
    // The star neither selects nor focuses its row.
    return Event->button() == Qt::LeftButton && FFavIconRect.contains(inRow) &&
           ContactsVT->HotNode.isValid() && ContactsVT->HotNode.row() == node.row();
}

void TContactsForm::ContactsVTMouseUp(QMouseEvent* /*Event*/) {}

QString TContactsForm::GetLinkHintText(const QString& Link) {
    // The text is looked up again only when the link changes, as mouse moves arrive far more often
    // than new links and an item's title comes from the database. Links to items of this database
    // show that title; others show the address itself.
    if (Link != FHintURL) {
        FHintURL = Link;
        TDB& db = FContView->DB();
        FHintURLText = IsItemLink(Link) && IsItemLinkOfDatabase(Link, db) ? GetItemLinkText(db, Link) : Link;
    }
    return FHintURLText;
}

// Chooses the cursor and the hint for the position under the mouse and keeps both in FListCursor
// and FListHint. Empty space and the quick-add row have no contact and get the arrow and no hint.
void TContactsForm::ContactsVTMouseMove(const QPoint& Pos) {
    const QModelIndex node = ContactsVT->indexAt(Pos);
    TContact* contact = node.isValid() && !IsQuickAddNode(node) ? FContactsModel->ContactAt(node.row()) : nullptr;
    const auto show = [&](Qt::CursorShape Cursor, const QString& Hint) {
        FListCursor = Cursor;
        FListHint = Hint;
        ContactsVT->viewport()->setCursor(Cursor == Qt::PointingHandCursor ? QCursor(Qt::PointingHandCursor) : QCursor(Cursor));
        if (Hint.isEmpty() || Settings::Options::DisableTooltips) HideItemHint();
        else ShowItemHint(ContactsVT->viewport()->mapToGlobal(Pos) + QPoint(8, 16), Hint);
    };
    if (!contact) {
        // Forgetting both cached hints when the mouse leaves the contacts means the next visit
        // builds them afresh, so edits made in between show up.
        FHintID = 0;
        FHintURL.clear();
        show(Qt::ArrowCursor, QString());
        return;
    }
    const QString link = ContactsLinkAt(Pos, *contact, node);
    if (FContactsModel->Fields().empty()) {
        QString hint;
        if (!link.isEmpty()) {
            hint = GetLinkHintText(link);
        } else if (FCollAdrs->IndexOfItem(contact->idItem()) < 0) {
            // Made once while the mouse stays on the contact.
            if (FHintID != contact->idItem()) {
                FHintID = contact->idItem();
                FHintText = GetVisibleFullText(*contact);
            }
            hint = FHintText;
        }
        show(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor, hint);
        return;
    }
    const qint32 field = FContactsModel->FieldOf(node.column());
    const int kind = GetColumnFieldType(node.column());
    QString hint;
    // True for a link marked inside the text, whose target the cell doesn't show; the hint then
    // names the target. If the link is merely the cell's whole text read as an address, the hint
    // is the field's text as usual.
    const bool typedLink = (kind == ftText || kind == ftInternet) && !link.isEmpty() &&
                           link != NormalizeURL(contact->GetFieldByID(field).trimmed(), kind == ftInternet);
    if (typedLink) hint = GetLinkHintText(link);
    else if (field == 97) hint = GetLangStr(contact->Favorite() ? 6167 : 6166);
    else hint = FContView->GetFieldText(*contact, field, false);
    // Fields from 90 up, such as 91 for the status and 97 for the star, are not looked at as
    // addresses.
    const QString plain = field < 90 ? contact->GetFieldByID(field).trimmed() : QString();
    const bool address = !plain.isEmpty() && (IsPlainEmail(plain) || IsURL(plain, false));
    const QRect cell = ContactsVT->visualRect(node);
    // CanEditNode supplies the cursor for the cell, and the hand replaces it over a link or
    // address. In the last three pixels the cell's own cursor stays, as no link opens there.
    Qt::CursorShape cursor = CanEditNode(ContactsVT, node, node.column());
    if ((address || !link.isEmpty()) && Pos.x() < cell.right() + 1 - 3) cursor = Qt::PointingHandCursor;
    show(cursor, hint);
}

// ---- Focus -------------------------------------------------------------------------------------

bool TContactsForm::ContactsVTFocusChanging(const QModelIndex& NewNode, const QModelIndex& OldNode) {
    // A press on the star never moves the focus.
    const QPoint mouse = ContactsVT->viewport()->mapFromGlobal(QCursor::pos());
    const QModelIndex under = ContactsVT->indexAt(mouse);
    if (under.isValid() && !FFavIconRect.isNull() && (QApplication::mouseButtons() & Qt::LeftButton)) {
        const QRect row = ContactsVT->visualRect(under);
        if (FFavIconRect.contains(QPoint(mouse.x() + ContactsVT->header()->offset(), mouse.y() - row.top())))
            return false;
    }
    // Nothing is stored while the list loads, or when the focus only moves to another column of
    // the same row.
    if (!FLoading && OldNode.isValid() && NewNode.isValid() && OldNode.row() != NewNode.row()) {
        // The card's pending edits belong to the contact being left: its
        // notes and the yearly reminders of a date moved in the card.
        NotesMemExit();
        // The notes and reminders are taken in before Modified() is asked, so changes they make to
        // the contact are still part of this store.
        StoreCardDateReminders();
        if (TContact* old = FContactsModel->ContactAt(OldNode.row()); old && old->Modified() && !IsQuickAddNode(OldNode)) {
            try {
                old->Store(false);
            } catch (const std::exception& e) {
                // A failed write is reported but doesn't hold the focus back.
                WriteFailed(e);
            }
        }
    }
    // The focused row's height depends on the focus with a photo column.
    if (PhotoColumnVisible())
        QMetaObject::invokeMethod(this, [this] { ResetNodeHeights(ContactsVT); }, Qt::QueuedConnection);
    return true;
}

// ---- In-place editing ------------------------------------------------------------------------

bool TContactsForm::ContactsVTEditing(const QTreeView* Sender, const QModelIndex& Node) const {
    if (!Node.isValid()) return false;
    const TContactsModel* model = Sender == ContactsAddNewVT ? FAddNewModel : FContactsModel;
    const bool quickAdd = model->MarkAt(Node.row()) != 0;
    if (!quickAdd) {
        if (model->Fields().empty()) return false;
        TContact* contact = model->ContactAt(Node.row());
        if (!contact || contact->GetReadOnly()) return false;
    }
    const qint32 field = model->FieldOf(Node.column());
    // Together these are all the numbers from 90 to 99.
    if (field == 90 || field == 91 || field == 92 || field == 95 || field == 97 || field == 99 || field == 98 ||
        field == 93 || field == 94 || field == 96)
        return false;
    const int kind = GetColumnFieldType(Node.column());
    // Yes/no and check-box cells change with a click in ContactsVTClick, so they have no editor.
    return kind != ftYesNo && kind != ftCheckBox && kind != ftCheckList;
}

// Builds the editor that suits the field's type and places it over the cell, or returns null if
// the cell can't be edited. The same code serves the list and the quick-add strip, which differ in
// their model and in where the result goes.
std::unique_ptr<TVTCustomEditor> TContactsForm::ContactsVTCreateEditor(QAbstractItemView* Sender,
                                                                       const QModelIndex& Node, int Column) {
    auto* tree = static_cast<QTreeView*>(Sender);
    const QModelIndex cell = Node.siblingAtColumn(std::max(0, Column));
    if (!ContactsVTEditing(tree, cell)) return nullptr;
    const bool strip = Sender == ContactsAddNewVT;
    TContactsModel* model = strip ? FAddNewModel : FContactsModel;
    TContact* contact = model->ContactAt(cell.row());
    if (!contact) return nullptr;
    const bool quickAdd = model->MarkAt(cell.row()) != 0;
    const qint32 field = model->FieldOf(cell.column());
    const int kind = GetColumnFieldType(cell.column());
    const int column = cell.column();
    // The strip is told the column, kept by value because the editor outlives this call. The
    // list's handler works from the current row and column instead. The data's form depends on the
    // editor: a number for a date, an index for a combo box, text otherwise.
    const auto newData = [this, strip, column](QAbstractItemView*, const QVariant& Data) {
        if (strip) ContactsAddNewVTNewData(column, Data);
        else ContactsVTNewData(Data);
    };
    std::unique_ptr<TVTCustomEditor> editor;
    if (kind == ftDate) {
        editor = std::make_unique<TVTDateTimeEdit>(TextToDate(contact->GetFieldByID(field), TDateTime()), newData);
    } else if (kind == ftComboBox) {
        const TContactField* definition = FContView->Contacts().Fields().FindField(field);
        const QStringList values = definition ? definition->Values() : QStringList();
        editor = std::make_unique<TVTComboBoxEdit>(values.join(u'\n'), int(values.indexOf(contact->GetFieldByID(field))),
                                                   newData);
    } else if (kind == ftText || kind == ftInternet) {
        // For these four fields the tag editor is created with its capital flag set.
        const bool capital = field == 1 || field == 2 || field == 21 || field == 77;
        editor = std::make_unique<TVTTagTextEdit>(contact->GetFieldByIDHTML(field), newData, false, false, capital,
                                                  quickAdd);
    } else {
        editor = std::make_unique<TVTTextEdit>(contact->GetFieldByID(field), newData);
    }
    // The editor's bounds follow the cell's text.
    int first = -1, last = -1;
    QHeaderView* header = tree->header();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (header->isSectionHidden(logical)) continue;
        if (first < 0) first = logical;
        last = logical;
    }
    const QRect rect = tree->visualRect(cell);
    // For a middle column at 100 that is 80 wide, the bounds run from 97 to 179. The first visible
    // column keeps its left edge at 100, and the last one ends 3 pixels earlier, at 176. The - 1
    // is there because QRect counts both corner points as inside.
    QRect bounds(QPoint(rect.left() - (cell.column() == first ? 0 : 3), rect.top()),
                 QPoint(rect.left() + header->sectionSize(cell.column()) - (cell.column() == last ? 3 : 0) - 1,
                        rect.top() + ContActListRow() - 1));
    if (IsFirstVisibleRow(tree, cell)) bounds.translate(0, 2);
    if (PhotoColumnVisible()) bounds.translate(0, 5);
    if (quickAdd) bounds.adjust(0, ScaleByDPI(1), 0, -ScaleByDPI(3));
    // The text editors start 2 more pixels to the left, on top of the shift above.
    if (kind == ftText || kind == ftInternet) bounds.setLeft(bounds.left() - 2);
    editor->SetCustomBounds(bounds);
    editor->DontEndOnUpDown = quickAdd;
    editor->WantTabs = strip;
    // Holds the strip's column being edited; opening an editor in the list resets it to -1.
    FAddNewEditColumn = strip ? cell.column() : -1;
    return editor;
}

// Writes an editor's result into the current contact, stores it, and then refreshes the row and
// the card. The data is read according to the field's type, so each branch has to match the editor
// made in ContactsVTCreateEditor.
void TContactsForm::ContactsVTNewData(const QVariant& Data) {
    TContact* contact = GetCurrentItem();
    const QModelIndex node = ContactsVT->currentIndex();
    if (!contact || !node.isValid()) return;
    const qint32 field = FContactsModel->FieldOf(node.column());
    const int kind = GetColumnFieldType(node.column());
    if (field == 0) {
        contact->SetFullName(Data.toString());
    } else if (field == 95) {
        contact->SetTags(Data.toString());
    } else if (kind == ftDate) {
        const TDateTime date(Data.toDouble());
        // Zero stands for no date and empties the field.
        contact->SetFieldByID(field, date == 0 ? QString() : DateToStr(date));
    } else if (kind == ftComboBox) {
        const TContactField* definition = FContView->Contacts().Fields().FindField(field);
        const int index = Data.toInt();
        const QStringList values = definition ? definition->Values() : QStringList();
        // An index outside the values, such as -1 for no choice, stores an empty text.
        contact->SetFieldByID(field, index >= 0 && index < values.size() ? values[index] : QString());
    } else {
        contact->SetFieldByIDHTML(field, Data.toString());
    }
    try {
        contact->Store(false);
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    FContactsModel->RowChanged(node.row());
    ShowContact(true);
}

// ---- Manual order by dragging -------------------------------------------------------------------

bool TContactsForm::ContactsVTDragOver(QObject* Source, int Y, const QModelIndex& Target, int Place) {
    if (Place < 0) {
        ScrollTimer->stop();
        return false;
    }
    const int y = Y;
    const int client = ContactsVT->viewport()->height();
    // In a view 300 high with rows of 24, the zones are y up to 24 and from 276 on. In one only 60
    // high a third is less than a row, so they shrink to 20 and leave a still strip between them.
    const int edge = std::min(ContActListRow(), client / 3);
    if (y >= client - edge) {
        ScrollTimer->setProperty("Tag", 4);
        ScrollTimer->start();
    } else if (y <= edge) {
        ScrollTimer->setProperty("Tag", 3);
        ScrollTimer->start();
    } else {
        ScrollTimer->stop();
    }
    // Only the list's own rows, only between rows, never at the quick-add node.
    if (Source != ContactsVT) return false;
    return Target.isValid() && (Place == dpAbove || Place == dpBelow) && !IsQuickAddNode(Target);
}

// Moves the selected rows and makes the resulting order the manual one. Quick-add rows get no
// index but are still counted, so with one at row 0 the first contact gets index 1; the order
// among the contacts is what matters.
void TContactsForm::ContactsVTDragDrop(const QModelIndex& Target, int Place) {
    ScrollTimer->stop();
    if (!Target.isValid() || (Place != dpAbove && Place != dpBelow) || IsQuickAddNode(Target)) return;
    MoveSelectedToDropTarget(ContactsVT, Target, Place, false);
    // Sort field 0 is the manual order. Under any other sort field the next sort would undo the
    // drop, and the header would still point at a column that no longer decides the order.
    FContView->SetSortFields(QStringList{QStringLiteral("0")});
    SetHeaderSort(ContactsVT->header(), *FContView);
    ContactsVT->header()->setSortIndicatorShown(false);
    // Every row's position is its contact's manual order.
    for (int r = 0; r < FContactsModel->NodeCount(); ++r)
        if (FContactsModel->MarkAt(r) == 0)
            if (TContact* c = FContactsModel->ContactAt(r)) c->SetIndex(r);
    try {
        // Done after the loop above has given the contacts their new indexes; the order is stored
        // for the focused group, and the view then keeps its new sort field.
        FContView->Contacts().StoreIndex(GetFocusedGroup());
        FContView->Store();
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    FSortSignature = 0;
    ContactsVTResize();
}

// ---- Size -------------------------------------------------------------------------------------

QString TContactsForm::ListSortHint() const {
    const qint32 sort = FContView->SortField();
    if (sort == 0) return GetLangStr(533);
    return GetLangStr(6154) + u' ' + FContView->GetFieldName(std::abs(sort)) +
           (sort < 0 ? QStringLiteral(" \u2193") : QStringLiteral(" \u2191"));
}

void TContactsForm::ContactsVTResize() {
    const bool people = PeopleLayout();
    ListSortBtn->setVisible(people);
    if (people) {
        // The size must be settled before the move, because the position is counted from the right
        // edge using the button's width. At normal scaling, a viewport 300 wide and a button 60
        // wide put it at x = 236.
        ListSortBtn->adjustSize();
        ListSortBtn->move(ContactsVT->viewport()->width() - ScaleByDPI(4) - ListSortBtn->width(), ScaleByDPI(5));
        ListSortBtn->setToolTip(ListSortHint());
        ListSortBtn->raise();
    }
    // The strip stands above the list (not over it): it only follows the
    // list's horizontal scrolling.
    if (ContactsAddNewVT->isVisible()) ContactsAddNewVT->header()->setOffset(ContactsVT->header()->offset());
}
