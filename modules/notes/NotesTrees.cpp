// The notes window's notebook list: its menu and commands (add, rename,
// delete, colour, order, properties), the add row, focus and clicks, and
// drops of notebooks, accounts and notes.
#include "modules/notes/NotesFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/Calendar.h"
#include "core/items/ItemHelpers.h"
#include "core/settings/Startup.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/CalendarDlg.h"
#include "modules/notes/NotesTreeView.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QTreeView>

namespace {

// The tick of the last expand, collapse or handled double click, shared by the handlers wired in
// BuildTreePM. A double click within 1000 ticks of it is ignored, so quick clicks that fold and
// unfold a row do not also open the notebook's properties.
qint64 NotesTreesExpandTick = 0;

// Both TTreeInfo::NoColor and clNone leave the pixmap transparent, so an entry without a colour
// still takes the same 16 by 16 space in the menu.
QIcon NotesTreesSwatch(int Color) {
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    if (Color != TTreeInfo::NoColor && Color != int(clNone)) {
        p.fillRect(pix.rect().adjusted(2, 2, -2, -2), ToQColor(TColor(Color)));
        p.setPen(QApplication::palette().color(QPalette::Text));
        // drawRect with this pen covers one pixel more than the rectangle's size, so the outline
        // is shrunk by 3 where the fill is shrunk by 2. Both then end on the same pixel: 12 by 12,
        // from 2 to 13.
        p.drawRect(pix.rect().adjusted(2, 2, -3, -3));
    }
    return QIcon(pix);
}

} // namespace

// Builds the menu once and connects it and the notebook list to their handlers. The handlers look
// up the selected notebook when they run, so nothing here depends on what is selected now. A
// second call would connect the list's signals again and run each handler twice.
void TNotesForm::BuildTreePM() {
    TreePM = new QMenu(this);
    TreePM->setObjectName(QStringLiteral("TreePM"));
    const auto item = [this](const char* Name, int Text) {
        QAction* a = TreePM->addAction(GetLangStr(Text));
        a->setObjectName(QString::fromLatin1(Name));
        SetTag(a, -Text);
        return a;
    };
    TreeAddMI = item("TreeAddMI", 801);
    TreeRenameMI = item("TreeRenameMI", 421);
    TreeDeleteMI = item("TreeDeleteMI", 415);
    TreeColorMI = TreePM->addMenu(GetLangStr(2001));
    TreeColorMI->setObjectName(QStringLiteral("TreeColorMI"));
    TreeMoveUpMI = item("TreeMoveUpMI", 1936);
    TreeMoveDownMI = item("TreeMoveDownMI", 1937);
    TreeEditMI = item("TreeEditMI", 184);
    connect(TreePM, &QMenu::aboutToShow, this, [this] { TreePMPopup(); });
    connect(TreeAddMI, &QAction::triggered, this, [this] { TreeAddMIClick(); });
    connect(TreeRenameMI, &QAction::triggered, this, [this] { TreeRenameMIClick(); });
    // Shift is read at the moment the command fires; held, it asks TreeDeleteMIClick to delete
    // outright.
    connect(TreeDeleteMI, &QAction::triggered, this, [this] {
        TreeDeleteMIClick(QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    connect(TreeMoveUpMI, &QAction::triggered, this, [this] { TreeMoveMIClick(true); });
    connect(TreeMoveDownMI, &QAction::triggered, this, [this] { TreeMoveMIClick(false); });
    connect(TreeEditMI, &QAction::triggered, this, [this] { TreeEditMIClick(); });
    // The submenu is filled anew each time it opens, since the check mark and the last swatch
    // depend on the notebook selected then. clear() deletes the old actions, and their connections
    // go with them.
    connect(TreeColorMI, &QMenu::aboutToShow, this, [this] {
        TreeColorMI->clear();
        TTreeInfo* tree = SelectedTree();
        const int current = tree ? tree->Color() : TTreeInfo::NoColor;
        for (int color : NoteTreeColors) {
            QAction* a = TreeColorMI->addAction(NotesTreesSwatch(color), color == TTreeInfo::NoColor ? GetLangStr(899) : QString());
            a->setCheckable(true);
            // A notebook may hold either of the two values for no colour; both check the same
            // entry. A colour outside the table checks no entry and shows just in the swatch of
            // the last one.
            a->setChecked(color == current || (color == TTreeInfo::NoColor && current == int(clNone)));
            connect(a, &QAction::triggered, this, [this, color] { SetTreeColor(color); });
        }
        // The free choice: its swatch shows the present colour, and the dialog starts from it or,
        // without one, from the window's base colour. A cancelled dialog returns an invalid colour
        // and changes nothing.
        QAction* other = TreeColorMI->addAction(NotesTreesSwatch(current), GetLangStr(1437));
        connect(other, &QAction::triggered, this, [this] {
            TTreeInfo* t = SelectedTree();
            if (!t) return;
            const QColor chosen = QColorDialog::getColor(
                t->Color() != TTreeInfo::NoColor ? ToQColor(TColor(t->Color())) : palette().color(QPalette::Base), this);
            if (chosen.isValid()) SetTreeColor(int(FromQColor(chosen)));
        });
    });
    FTreesModel->SetEditable(true);
    TreesVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreesVT, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { TreePM->popup(TreesVT->viewport()->mapToGlobal(P)); });
    // Rows also expand and collapse while the list is being filled. FTreesLoading keeps that from
    // being stored as the user's choice. The state is kept for accounts; other rows just set the
    // tick.
    connect(TreesVT, &QTreeView::expanded, this, [this](const QModelIndex& N) {
        if (FTreesLoading) return;
        if (TAccount* a = NodeObject(N).Account) {
            a->SetCollapsed(false);
            a->Store(false);
        }
        NotesTreesExpandTick = qint64(ShellTickCount());
    });
    connect(TreesVT, &QTreeView::collapsed, this, [this](const QModelIndex& N) {
        if (FTreesLoading) return;
        if (TAccount* a = NodeObject(N).Account) {
            a->SetCollapsed(true);
            a->Store(false);
        }
        NotesTreesExpandTick = qint64(ShellTickCount());
    });
    connect(TreesVT, &QTreeView::doubleClicked, this, [this](const QModelIndex& N) {
        // Checked before anything opens, and the tick is set again at the end, so a run of fast
        // clicks opens the properties once.
        if (qint64(ShellTickCount()) - NotesTreesExpandTick < 1000) return;
        if (!N.isValid()) TreeAddMIClick();
        else if (SelectedTree()) TreeEditMIClick();
        NotesTreesExpandTick = qint64(ShellTickCount());
    });
    connect(TreesVT, &QTreeView::clicked, this, [this](const QModelIndex& N) {
        // The add row takes a name in place.
        if (!FTreesLoading && NodeMark(N) == nkTreeAdd) TreesVT->edit(N);
    });
    // The drag hooks exist on TNotesTreeView and not on QTreeView, so the cast requires TreesVT to
    // have been created as that class.
    auto* view = static_cast<TNotesTreeView*>(TreesVT);
    view->OnDragOver = [this](const QMimeData* D, const QModelIndex& T, bool C) { return TreesVTDragOver(D, T, C); };
    view->OnDragDrop = [this](const QMimeData* D, const QModelIndex& T, bool C) { TreesVTDragDrop(D, T, C); };
    // The drag carries ids as text: "a" before an account's, "t" before a notebook's, joined by
    // commas. Notebooks 7 and 9 give "t7,t9". TreesVTDragOver and TreesVTDragDrop parse this form,
    // so the three must change together. Rows with neither object, such as the add row, add
    // nothing; if no id is left, null means no drag.
    view->OnStartDrag = [this]() -> QMimeData* {
        QStringList ids;
        for (const QModelIndex& node : TreesVT->selectionModel()->selectedRows()) {
            const TNodeObject object = NodeObject(node);
            if (object.Account) ids << QStringLiteral("a") + QString::number(object.Account->idAccount());
            else if (object.Item) ids << QStringLiteral("t") + QString::number(object.Item->idItem());
        }
        if (ids.isEmpty()) return nullptr;
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(NoteTreesMimeType), ids.join(u',').toUtf8());
        return data;
    };
}

// Runs when the current row changes. It saves the open note and leaves loading the new notebook's
// notes to ShowNotesTimerTimer.
void TNotesForm::TreesVTFocusChanged(const QModelIndex& Node) {
    if (FTreesLoading || FInDestroy) return;
    // The keyboard never lands on the add row.
    if (NodeMark(Node) == nkTreeAdd && !(QApplication::mouseButtons() & Qt::LeftButton)) {
        // The focus is passed to the row above and this call ends without saving or loading for
        // the add row. With no row above, the focus stays where it is.
        const QModelIndex above = TreesVT->indexAbove(Node);
        if (above.isValid()) TreesVT->selectionModel()->setCurrentIndex(above, QItemSelectionModel::ClearAndSelect);
        return;
    }
    // The title and text are saved before the timer can replace the note list and with it the note
    // being edited.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // Reached by a mouse click on the add row: the edits are saved, but the notes on show stay, as
    // the row stands for no notebook.
    if (NodeMark(Node) == nkTreeAdd) return;
    Settings::Notes::FilterType = -1;
    // Starting a running timer restarts it, so moving quickly through several rows loads notes for
    // the last one and not for each.
    ShowNotesTimer->start();
}

// Loads the notes of the selected rows after the focus has settled. The timer is stopped first so
// that one focus change gives one load.
void TNotesForm::ShowNotesTimerTimer() {
    ShowNotesTimer->stop();
    // Without SkipEmptyParts an empty selection would give a list holding one empty id instead of
    // an empty list.
    FTreeSelectedID = GetSelectedTreeIDs().split(u',', Qt::SkipEmptyParts);
    // The notebook remembers which of its notes was selected; 0 means none and leaves FSelectedID
    // empty. With no notebook selected, FSelectedID stays as it was.
    if (TTreeInfo* tree = SelectedTree()) {
        FSelectedID.clear();
        if (tree->SelectedItem() != 0) FSelectedID << QString::number(tree->SelectedItem());
    }
    LoadNotes(false, QString());
}

// Sets the menu's states from the selection just before it shows. The order matters: the colour
// state builds on the edit state, and the rename state on the colour state.
void TNotesForm::TreePMPopup() {
    const QModelIndex focused = TreesVT->currentIndex();
    const int selected = int(TreesVT->selectionModel()->selectedRows().size());
    TTreeInfo* tree = SelectedTree();
    TreeEditMI->setEnabled(tree && selected == 1);
    TreeColorMI->setEnabled(TreeEditMI->isEnabled() && !tree->GetReadOnly());
    // Accounts are the rows without a parent. A focused account can be renamed unless its id is 1.
    TAccount* account = focused.isValid() && !focused.parent().isValid() ? NodeObject(focused).Account : nullptr;
    TreeRenameMI->setEnabled(TreeColorMI->isEnabled() || (account && account->idAccount() != 1));
    const bool one = tree && selected == 1;
    TreeMoveUpMI->setEnabled(one && focused.row() > 0);
    // Rows count from 0, so in a group of three the last has row 2, and 2 + 1 < 3 fails: it cannot
    // move down.
    TreeMoveDownMI->setEnabled(one && focused.row() + 1 < FTreesModel->rowCount(focused.parent()));
    TreeDeleteMI->setEnabled(TreeDeleteUpdate());
}

// Tells whether the delete command may run: no name is being edited, the selected notebook is
// writable, and the list holds at least two writable notebooks. TreePMPopup uses it for the menu
// and TreeDeleteMIClick asks it again.
bool TNotesForm::TreeDeleteUpdate() const {
    if (static_cast<TNotesTreeView*>(TreesVT)->Editing()) return false;
    TTreeInfo* tree = SelectedTree();
    if (!tree || tree->GetReadOnly()) return false;
    int writable = 0;
    // Counted over the whole list, not the selection. One writable notebook beside three read-only
    // ones gives 1, and the command stays off.
    for (qsizetype i = 0; i < FTrees->Count(); ++i)
        if (!FTrees->Get(i)->GetReadOnly()) ++writable;
    return writable >= 2;
}

// Adds a notebook through the properties dialog, in the account now selected. The open note is
// saved first, because the list is reloaded afterwards.
void TNotesForm::TreeAddMIClick() {
    StoreHeaderTitle();
    RichEditFrame1->Store();
    RememberFocusedNote();
    TTreeInfo* tree = FTrees->AddNew();
    tree->SetidAccount(SelectedAccountID());
    if (!EditListProperties(*tree)) {
        // AddNew has already put the notebook into FTrees, so a cancelled dialog must take it out
        // again or an unnamed one would remain.
        FTrees->Delete(FTrees->IndexOf(tree));
        return;
    }
    LoadTrees(QString::number(tree->idItem()));
}

// Takes the name typed into the add row. Unlike TreeAddMIClick it shows no dialog, stores at once
// and puts the notebook in account 1, whatever is selected. A blank name creates nothing.
void TNotesForm::TreesVTNewData(const QString& Name) {
    if (Name.trimmed().isEmpty()) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    RememberFocusedNote();
    TTreeInfo* tree = FTrees->AddNew();
    tree->SetidAccount(1);
    tree->SetName(Name.trimmed());
    tree->Store(false);
    FTreeSelectedID = QStringList{QString::number(tree->idItem())};
    LoadTrees(QString::number(tree->idItem()));
}

void TNotesForm::TreeRenameMIClick() {
    const QModelIndex node = TreesVT->currentIndex();
    if (!node.isValid()) return;
    TreesVT->edit(node);
}

// Stores a new name without the spaces around it and reloads the list: " Work " becomes "Work".
void TNotesForm::TreeRenamed(TTreeInfo& Tree, const QString& Name) {
    // A name typed empty keeps the old one.
    if (Name.trimmed().isEmpty() || Tree.GetReadOnly()) return;
    Tree.SetName(Name.trimmed());
    Tree.Store(false);
    LoadTrees(QString::number(Tree.idItem()));
}

// Deletes the selected notebooks after a question. The steps run in a fixed order: collect the
// ids, save and unload the note, empty both trees, delete, then reload.
void TNotesForm::TreeDeleteMIClick(bool Outright) {
    TTreeInfo* tree = SelectedTree();
    if (!tree) return;
    if (tree->GetReadOnly()) {
        ShowMessageBoxOwned(this, GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
        return;
    }
    // The menu's state is worked out when the menu opens, so the condition is tested again when
    // the command runs.
    if (!TreeDeleteUpdate()) return;
    if (!Ask(GetLangStr(3956))) return;
    // The ids must be read before the model is cleared, since the selection vanishes with its
    // rows. Selected accounts fail the cast and are left out.
    QStringList ids;
    for (const QModelIndex& node : TreesVT->selectionModel()->selectedRows())
        if (auto* t = dynamic_cast<TTreeInfo*>(NodeObject(node).Item)) ids << QString::number(t->idItem());
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // The editor and the note tree let go of their notes before the notebooks are deleted, so
    // neither still shows a note that is gone.
    RichEditFrame1->Load(nullptr);
    FNotesModel->Clear();
    // Clearing the model can move the current row; the flag makes TreesVTFocusChanged ignore that,
    // so it does not start loading notes in the middle of the deletion.
    FTreesLoading = true;
    FTreesModel->Clear();
    FTreesLoading = false;
    try {
        FTrees->DeleteItems(ids.join(u','), !Outright, false);
    } catch (const std::exception& e) {
        // A failed deletion is shown and the method goes on: both trees are empty by now and must
        // be filled again either way.
        ShowError(QString::fromUtf8(e.what()));
    }
    FTreeSelectedID.clear();
    ReloadAllNotes();
    LoadTrees(QString());
}

// Both values for no colour are stored as NoColor. The rows stay the same, so a repaint is enough
// and the list is not reloaded.
void TNotesForm::SetTreeColor(qint32 Color) {
    TTreeInfo* tree = SelectedTree();
    if (!tree || tree->GetReadOnly()) return;
    tree->SetColor(Color == int(clNone) ? TTreeInfo::NoColor : Color);
    tree->Store(false);
    TreesVT->viewport()->update();
}

void TNotesForm::TreeMoveMIClick(bool Up) {
    const QModelIndex node = TreesVT->currentIndex();
    if (!node.isValid() || !SelectedTree()) return;
    const int row = node.row();
    // moveRows places the row before the target, counted while the row is still in its old place.
    // Row 2 goes up with target 1 and down with target 4; target 3 would leave it where it is.
    const int target = Up ? row - 1 : row + 2;
    // The target may equal the row count, which means the end. Of four rows, row 2 moves down to
    // target 4, while row 3 would need 5 and is refused.
    if (target < 0 || target > FTreesModel->rowCount(node.parent())) return;
    FTreesModel->moveRows(node.parent(), row, 1, node.parent(), target);
    StoreNodeIndexes(TreesVT);
    FTrees->Store(false);
    StoreAccountOrder();
}

void TNotesForm::TreeEditMIClick() {
    TTreeInfo* tree = SelectedTree();
    if (!tree) return;
    if (EditListProperties(*tree)) LoadTrees(QString::number(tree->idItem()));
}

// Gives each account its top-level row number as index, then stores the order. A row without an
// account is skipped but still uses up its number.
void TNotesForm::StoreAccountOrder() {
    for (int r = 0; r < FTreesModel->rowCount(); ++r)
        if (TAccount* account = NodeObject(FTreesModel->index(r, 0)).Account) account->SetIndex(r);
    FAccounts->StoreIndex();
}

// The count text for a row, empty when counts are switched off, for the add row and for a count of
// zero, so that no "0" is drawn.
QString TNotesForm::TreesVTCountText(const QModelIndex& Node) {
    if (!Settings::Notes::ShowCount || NodeMark(Node) == nkTreeAdd) return QString();
    const TNodeObject object = NodeObject(Node);
    QString key;
    if (object.Account) key = QStringLiteral("a") + QString::number(object.Account->idAccount());
    else if (object.Item) key = QString::number(object.Item->idItem());
    else return QString();
    const qsizetype at = FItemCounts.indexOf(key);
    if (at >= 0 && at + 1 < FItemCounts.size()) {
        const QString count = FItemCounts[at + 1];
        return count == u"0" ? QString() : count;
    }
    int count = 0;
    TNoteList& notes = FView->Notes();
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        // A notebook counts its own notes. An account counts the notes whose notebook belongs to
        // it, looked up through FTrees; a note whose notebook is not in that list counts for no
        // account.
        if (object.Item) {
            if (note->idTree() == object.Item->idItem()) ++count;
        } else if (const qsizetype t = FTrees->IndexOfItem(note->idTree());
                   t >= 0 && FTrees->Get(t)->idAccount() == object.Account->idAccount()) {
            ++count;
        }
    }
    FItemCounts << key << QString::number(count);
    return count == 0 ? QString() : QString::number(count);
}

// The area in which TreesVTMouseMove shows the count's hint. Accounts and rows without a count get
// an empty rectangle.
QRect TNotesForm::TreesVTCountRect(const QModelIndex& Node) {
    const QString count = TreesVTCountText(Node);
    if (count.isEmpty() || !Node.parent().isValid()) return QRect();
    // As the row is drawn: 4 pixels in from the right.
    const QRect row = TreesVT->visualRect(Node);
    const int width = QFontMetrics(TreesVT->font()).horizontalAdvance(count);
    // right() is the last pixel inside the row, hence the + 1. In a row from 0 to 199 a count 20
    // wide starts at 199 - 4 - 20 + 1 = 176 and ends at 195, which leaves four pixels free.
    return QRect(row.right() - 4 - width + 1, row.top(), width, row.height());
}

int TNotesForm::TreesVTAccessIcon(const QModelIndex& Node) const {
    if (!Node.parent().isValid() || NodeMark(Node) == nkTreeAdd) return -1;
    auto* tree = dynamic_cast<TTreeInfo*>(NodeObject(Node).Item);
    return tree ? ItemAccessImageIndex(*tree, true) : -1;
}

// Sets the cursor for the row under the pointer and shows or hides the count's hint. The hint's
// text is returned, empty when none is shown.
QString TNotesForm::TreesVTMouseMove(const QPoint& Pos) {
    const QModelIndex node = TreesVT->indexAt(Pos);
    // The add row reads as a link.
    if (node.isValid() && NodeMark(node) == nkTreeAdd) TreesVT->viewport()->setCursor(VexaCursor(101));
    else TreesVT->viewport()->unsetCursor();
    // An empty rectangle contains no point, so rows without a count hide the hint here too.
    if (!node.isValid() || !TreesVTCountRect(node).contains(Pos)) {
        HideItemHint();
        return QString();
    }
    const QString hint = GetLangStr(3268);
    ShowItemHint(TreesVT->viewport()->mapToGlobal(Pos) + QPoint(8, 16), hint);
    return hint;
}

// Decides whether a drop is accepted, from the kind of data, the target row and the view's drop
// mode. The mode must already be up to date for this pointer position.
bool TNotesForm::TreesVTDragOver(const QMimeData* Data, const QModelIndex& Target, bool Copy) const {
    (void)Copy;
    if (!Target.isValid() || NodeMark(Target) == nkTreeAdd) return false;
    const int mode = static_cast<TNotesTreeView*>(TreesVT)->DropMode();
    if (Data->hasFormat(QString::fromLatin1(NoteTreesMimeType))) {
        const QStringList ids = QString::fromUtf8(Data->data(QString::fromLatin1(NoteTreesMimeType))).split(u',');
        const bool accounts = !ids.isEmpty() && ids.first().startsWith(u'a');
        const bool targetAccount = !Target.parent().isValid();
        // Accounts can go above or below another account, not onto it. Notebooks go onto an
        // account, or above or below a notebook.
        if (accounts) return targetAccount && mode != 2;
        return targetAccount ? mode == 2 : mode != 2;
    }
    if (Data->hasFormat(QString::fromLatin1(NoteNodesMimeType))) {
        // Notes need a writable notebook as target. An account row gives null here and is refused;
        // the drop mode does not matter.
        auto* tree = dynamic_cast<TTreeInfo*>(NodeObject(Target).Item);
        return tree && !tree->GetReadOnly();
    }
    return false;
}

void TNotesForm::TreesVTDragDrop(const QMimeData* Data, const QModelIndex& Target, bool Copy) {
    // The same test as during the drag. What follows relies on it: for notes the target is a
    // notebook, so the cast below is not null.
    if (!TreesVTDragOver(Data, Target, Copy)) return;
    const int mode = static_cast<TNotesTreeView*>(TreesVT)->DropMode();
    if (Data->hasFormat(QString::fromLatin1(NoteNodesMimeType))) {
        auto* tree = dynamic_cast<TTreeInfo*>(NodeObject(Target).Item);
        StoreHeaderTitle();
        RichEditFrame1->Store();
        TNoteList& notes = FView->Notes();
        QList<TNote*> moved;
        // The data tells just that notes were dragged; which ones comes from the note tree's
        // selection. Read-only notes are left out, for copying as well.
        for (const QModelIndex& node : NotesVT->selectionModel()->selectedRows()) {
            TNote* note = NoteOfNode(node);
            if (!note || note->GetReadOnly()) continue;
            if (Copy) {
                // The copy gets the note's pages with their rich text and its
                // attachments, not an empty shell.
                note->LoadTabs(true);
                note->GetAttachments().Load(true);
                TNote* copy = notes.AddNew();
                copy->Assign(*note, false);
                // The copy stands at the top level and not under the original's parent. From here
                // on note means the copy, so the notebook set below is the copy's and the original
                // stays where it was.
                copy->SetidParent(0);
                note = copy;
            }
            note->SetidTree(qint32(tree->idItem()));
            if (!Copy) {
                // The note leaves its parent, which stays in its notebook.
                const qsizetype p = notes.IndexOfItem(note->idParent());
                // A parent already in the target notebook is kept. A note moved from notebook 4 to
                // 7 while its parent is in 4 gets parent 0.
                if (p >= 0 && notes.Get(p)->idTree() != tree->idItem()) note->SetidParent(0);
            }
            moved << note;
        }
        try {
            notes.Store(false);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
        // Runs after a failed store too, so the window is filled again from the reloaded notes.
        ReloadAllNotes();
        LoadNotes(false, QString());
        return;
    }
    // Rows of the list: accounts first, then notebooks.
    const QStringList ids = QString::fromUtf8(Data->data(QString::fromLatin1(NoteTreesMimeType))).split(u',');
    const TNodeObject target = NodeObject(Target);
    // A notebook target stands for its account: notebooks dropped beside it join that account. The
    // add row was refused above, so a target without an account is taken as a notebook.
    const qint32 account = target.Account ? target.Account->idAccount()
                                          : static_cast<TTreeInfo*>(target.Item)->idAccount();
    if (ids.first().startsWith(u'a')) {
        QList<TAccount*> order;
        for (qsizetype a = 0; a < FAccounts->Count(); ++a) order << FAccounts->Get(a);
        for (const QString& id : ids) {
            TAccount* moving = FAccounts->FindAccount(id.mid(1).toInt());
            if (!moving || moving == target.Account) continue;
            // The account is removed before the target's place is looked up, as removal can shift
            // it. Moving 1 below 3 in 1, 2, 3 leaves 2, 3; the target is at 1, mode 3 makes it 2,
            // and the result is 2, 3, 1.
            order.removeOne(moving);
            qsizetype at = order.indexOf(target.Account);
            if (mode == 3) ++at;
            order.insert(at, moving);
        }
        // Every account is numbered again from 0, so the indexes have no gaps or duplicates.
        for (qsizetype k = 0; k < order.size(); ++k) order[k]->SetIndex(int(k));
        FAccounts->StoreIndex();
        LoadTrees(QString());
        return;
    }
    QList<TTreeInfo*> order;
    for (qsizetype t = 0; t < FTrees->Count(); ++t) order << FTrees->Get(t);
    QStringList select;
    for (const QString& id : ids) {
        if (!id.startsWith(u't')) continue;
        TTreeInfo* tree = static_cast<TTreeInfo*>(FTrees->FindItem(id.mid(1).toLongLong()));
        if (!tree) continue;
        if (Copy) {
            // An empty notebook of the same name and colour.
            TTreeInfo* copy = FTrees->AddNew();
            copy->SetName(tree->GetName());
            copy->SetColor(tree->Color());
            // The order was listed before the copy existed, so the copy is added by hand;
            // otherwise it would get no index below.
            order << copy;
            tree = copy;
        } else if (tree->GetReadOnly()) {
            // A read-only notebook is not moved, but the branch above still lets it be copied.
            continue;
        }
        tree->SetidAccount(account);
        order.removeOne(tree);
        // Beside another notebook it is placed as the accounts are above, with the place looked up
        // after the removal. Dropped on an account it goes to the end of the order.
        if (target.Item && target.Item != tree) {
            qsizetype at = order.indexOf(static_cast<TTreeInfo*>(target.Item));
            if (mode == 3) ++at;
            order.insert(at, tree);
        } else {
            order.append(tree);
        }
        select << QString::number(tree->idItem());
    }
    // The notebooks of all accounts share one numbering from 0, so a move in one account can
    // change indexes in others.
    for (qsizetype k = 0; k < order.size(); ++k) order[k]->SetIndex(int(k));
    try {
        FTrees->Store(false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    StoreAccountOrder();
    // Rebuilds the rows and passes on the ids of the moved notebooks or, for a copy, of the new
    // ones.
    LoadTrees(select.join(u','));
}
