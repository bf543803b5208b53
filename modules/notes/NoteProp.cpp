// The note properties dialog.
#include "modules/notes/NoteProp.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/Note.h"
#include "core/items/NoteIcon.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagToolBarFrame.h"
#include "ui/foundation/ItemStatusBox.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/ItemImages.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/TreeForm.h"
#include "ui/foundation/pickers/SelIconDlg.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The status list's entry that opens the users dialog.
constexpr int NotePropUsersEntry = 3464;

} // namespace

// Builds and connects the controls but reads nothing from the note; FormShow fills them and has to
// run before the dialog is used. The note, icon list and undo stack are kept as plain pointers, so
// they must outlive the dialog, and the last two may be null.
TNotePropDialog::TNotePropDialog(TNote& Note, TNoteIconList* Icons, TUndoStack* UndoStack, QWidget* Owner)
    : TParentModalForm(Owner), FNote(&Note), FNoteIcons(Icons), FUndoStack(UndoStack) {
    setObjectName(QStringLiteral("NotePropDialog"));
    SetTag(this, -2500);
    auto* main = new QVBoxLayout(this);
    TagToolBarFrame1 = new TTagToolBarFrame(this);
    TagToolBarFrame1->setObjectName(QStringLiteral("TagToolBarFrame1"));
    main->addWidget(TagToolBarFrame1);
    TitleEd = new TTagEditFrame(this);
    TitleEd->setObjectName(QStringLiteral("TitleEd"));
    TitleEd->FSingleLine = true;
    TitleEd->FCapitalizeable = true;
    TitleEd->FDontDetectURL = true;
    TagToolBarFrame1->SetTagEditFrame(TitleEd);
    // A #tag typed into the title joins the note's tags once.
    TitleEd->OnInputTag = [this](TTagEditFrame*, const QString& Tag) { InputTag(Tag); };
    main->addWidget(TitleEd);
    // The favourite toggle after the formatting items.
    FavTI = new QAction(this);
    FavTI->setObjectName(QStringLiteral("FavTI"));
    FavTI->setCheckable(true);
    FavTI->setToolTip(GetLangStr(16166));
    TagToolBarFrame1->addAction(FavTI);
    // The triggered signal comes from user action only, so the setChecked calls in FormShow and
    // FavTIClick do not toggle the note again.
    connect(FavTI, &QAction::triggered, this, [this] { FavTIClick(); });

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* grid = new QGridLayout(Panel1);
    SelectBtn = NewDialogButton(Panel1, QStringLiteral("SelectBtn"), -2508);
    IconPB = new QWidget(Panel1);
    IconPB->setObjectName(QStringLiteral("IconPB"));
    IconPB->setFixedSize(16, 16);
    // IconPB is a bare widget without a paint method of its own; the dialog's eventFilter draws
    // the icon into it.
    IconPB->installEventFilter(this);
    StickyCB = new QCheckBox(Panel1);
    StickyCB->setObjectName(QStringLiteral("StickyCB"));
    SetTag(StickyCB, -2509);
    StatusCB = new QComboBox(Panel1);
    StatusCB->setObjectName(QStringLiteral("StatusCB"));
    ReadOnlyCB = new QCheckBox(Panel1);
    ReadOnlyCB->setObjectName(QStringLiteral("ReadOnlyCB"));
    SetTag(ReadOnlyCB, -3456);
    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(SelectBtn);
    iconRow->addWidget(IconPB);
    iconRow->addStretch(1);
    iconRow->addWidget(StickyCB);
    grid->addLayout(iconRow, 0, 0, 1, 2);
    grid->addWidget(StatusCB, 1, 0);
    grid->addWidget(ReadOnlyCB, 1, 1);
    main->addWidget(Panel1);
    ListParentPan = new QWidget(this);
    ListParentPan->setObjectName(QStringLiteral("ListParentPan"));
    auto* listRow = new QHBoxLayout(ListParentPan);
    listRow->setContentsMargins(0, 0, 0, 0);
    ListCB = new QComboBox(ListParentPan);
    ListCB->setObjectName(QStringLiteral("ListCB"));
    ListCB->setMaxVisibleItems(16);
    ParentBtn = NewDialogButton(ListParentPan, QStringLiteral("ParentBtn"), -895);
    listRow->addWidget(ListCB, 1);
    listRow->addWidget(ParentBtn, 1);
    main->addWidget(ListParentPan);
    AddOKCancelRow(this, main, OKBtn, CancelBtn);

    connect(TitleEd->RichViewEdit(), &QTextEdit::textChanged, this, [this] { UpdateOK(); });
    connect(SelectBtn, &QPushButton::clicked, this, [this] { SelectBtnClick(); });
    connect(ParentBtn, &QPushButton::clicked, this, [this] { ParentBtnClick(); });
    // The activated signal reports user choices only, unlike currentIndexChanged below, which also
    // fires when code moves the index. That is why the notebook handler needs the FFilling guard.
    connect(StatusCB, &QComboBox::activated, this, [this](int Index) { StatusCBChange(Index); });
    connect(ReadOnlyCB, &QCheckBox::clicked, this, [this] { ApplyReadOnlyState(); });
    connect(ListCB, &QComboBox::currentIndexChanged, this, [this](int Index) { ListCBChange(Index); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (OKBtnClick()) done(mrOk);
    });
    // The button ends with mrNo and Escape with mrCancel; EditNoteProperties accepts mrOk alone,
    // so both count as not confirmed.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrNo); });
}

TNotePropDialog::~TNotePropDialog() {
    // The tree form is a child of this dialog and its close handler uses the dialog's members.
    // Deleting it here ends it while those members still exist; the guarded pointer is null if it
    // has gone already.
    if (FTreeForm) delete FTreeForm.data();
}

// Copies the note's state into the controls and into FTags, FIconIndex and FIdParent. While
// FFilling is set, ListCBChange ignores the index changes caused by building the list. The caption
// and enabled states depend on the finished lists, so they are worked out at the end.
void TNotePropDialog::FormShow() {
    FFilling = true;
    TNote& note = *FNote;
    TDB& db = note.GetList().DB();
    // The texts, and the list the dialog stores through (known to the undo stack).
    LocalizeComponent(this);
    FNotes = std::make_unique<TNoteList>(db);
    if (FUndoStack) FUndoStack->RegisterList(note.GetList());
    // Title, icon and tags of the note.
    TitleEd->SetText(note.TitleHTML());
    TitleEd->RichViewEdit()->selectAll();
    // OKBtnClick joins the names with the same separator, so both places have to change together.
    // Skipping empty parts makes a note without tags start with an empty list, not with one empty
    // name.
    FTags = note.GetTags().split(QStringLiteral(", "), Qt::SkipEmptyParts);
    FIconIndex = note.IconIndex();
    FavTI->setChecked(note.Favorite());
    // Status, and the read-only and sticky boxes.
    FillStatus();
    ReadOnlyCB->setChecked(note.GetStatusReadOnly());
    // A note that was never stored has no id under which a sticky state could be kept, so its box
    // starts unticked.
    StickyCB->setChecked(note.idItem() > 0 && note.GetIsStored() && note.IsSticky());
    // Notebooks under their accounts; account rows cannot be chosen.
    FTrees = std::make_unique<TNoteTreeInfoList>(db);
    FTrees->Load();
    TAccountList accounts(db, itNote);
    accounts.Load();
    ListCB->clear();
    auto* model = qobject_cast<QStandardItemModel*>(ListCB->model());
    QList<qint32> placed;
    // Adds the notebooks of one account or, with Orphans set, those whose account is not in the
    // list; idAccount is then ignored. Without the second kind such notebooks could not be chosen
    // at all.
    const auto addTrees = [&](qint32 idAccount, bool Orphans) {
        for (qsizetype t = 0; t < FTrees->Count(); ++t) {
            TTreeInfo* tree = FTrees->Get(t);
            const bool known = accounts.FindAccount(tree->idAccount()) != nullptr;
            if (Orphans ? known : tree->idAccount() != idAccount) continue;
            ListCB->addItem(QStringLiteral("    ") + tree->GetName(), qint64(tree->idItem()));
            placed << qint32(tree->idItem());
        }
    };
    for (qsizetype a = 0; a < accounts.Count(); ++a) {
        TAccount* account = accounts.Get(a);
        // The sign of the row data tells the two kinds apart: account 3 is held as -3 and notebook
        // 12 as 12. ChosenTreeID and ListCBChange rely on this.
        ListCB->addItem(account->GetName(), -qint64(account->idAccount()));
        // Leaving out the selectable flag keeps the account name readable as a heading while the
        // user cannot pick it.
        if (model) model->item(ListCB->count() - 1)->setFlags(Qt::ItemIsEnabled);
        addTrees(account->idAccount(), false);
    }
    addTrees(0, true);
    int selected = ListCB->findData(qint64(note.idTree()));
    // If the note's notebook is not listed, the first real notebook is taken. With no notebook at
    // all the index stays -1, and ChosenTreeID gives 0.
    if (selected < 0)
        for (int k = 0; k < ListCB->count() && selected < 0; ++k)
            if (ListCB->itemData(k).toLongLong() > 0) selected = k;
    ListCB->setCurrentIndex(selected);
    // The parent, shown on its button.
    FIdParent = note.idParent();
    FFilling = false;
    UpdateParentCaption();
    UpdateOK();
    ApplyReadOnlyState();
    // A title that cannot be changed leaves the focus on OK.
    if (!TitleEd->isEnabled() || TitleEd->RichViewEdit()->isReadOnly()) OKBtn->setFocus();
}

// Collects tags in FTags only; the note receives them in OKBtnClick. Case is ignored in the
// comparison, so typing "work" after "Work" adds nothing and the first spelling stays.
void TNotePropDialog::InputTag(const QString& Tag) {
    const QString name = Tag.trimmed();
    if (name.isEmpty()) return;
    for (const QString& known : FTags)
        if (known.compare(name, Qt::CaseInsensitive) == 0) return;
    FTags << name;
}

void TNotePropDialog::FillStatus() {
    FillItemStatusBox(*StatusCB, FNote->GetList().DB(), FNote->GetStatus() == isCustom, FNote->GetNetworkReadOnly(),
                      NotePropUsersEntry);
    ShowStatus();
}

void TNotePropDialog::ShowStatus() {
    // The blocker keeps this move of the index from being announced as a change. A status without
    // a row gives index -1, which shows the box empty.
    const QSignalBlocker blocker(StatusCB);
    StatusCB->setCurrentIndex(StatusCB->findData(int(FNote->GetStatus())));
}

// Handles the entries that concern user access; their changes go into the note object at once and
// are stored with the rest by OKBtnClick.
void TNotePropDialog::StatusCBChange(int Index) {
    const int entry = StatusCB->itemData(Index).toInt();
    TDB& db = FNote->GetList().DB();
    if (entry == isCustom) {
        quint64 read = 0, write = 0;
        db.GetNewItemAccess(read, write);
        // The custom entry starts from the read access currently used for new items; the write
        // part is fetched along with it but not needed.
        FNote->SetAccess(read);
    } else if (entry == NotePropUsersEntry) {
        qint64 mask = qint64(FNote->Access());
        // SelectUsers edits the mask in place. Once confirmed, it goes to the note and also
        // becomes the read access of new items, while their write access is read first and passed
        // back unchanged.
        if (SelectUsers(this, mask)) {
            quint64 read = 0, write = 0;
            db.GetNewItemAccess(read, write);
            db.SetNewItemAccess(quint64(mask), write);
            FNote->SetAccess(quint64(mask));
        }
        // The box still stands on the entry that opened the dialog, so it is rebuilt after a
        // cancel too. Rebuilding also takes account of a status that has become custom.
        FillStatus();
        return;
    }
    ShowStatus();
}

// Two kinds of lock meet here. A network restriction disables everything, the title included. The
// note's own box locks the other controls only on a database that is not a network one, and leaves
// the title editable.
void TNotePropDialog::ApplyReadOnlyState() {
    TDB& db = FNote->GetList().DB();
    const bool networkReadOnly = FNote->GetNetworkReadOnly();
    const bool locked = (ReadOnlyCB->isChecked() && !db.NetworkDB()) || networkReadOnly;
    EnableControls(Panel1, !locked, 1);
    Panel1->setEnabled(!networkReadOnly);
    // Enabled again after EnableControls has gone over the panel, because a ticked box must stay
    // usable: unticking it is how the user lifts the lock.
    ReadOnlyCB->setEnabled(!networkReadOnly);
    StatusCB->setEnabled(!locked);
    ListCB->setEnabled(!locked);
    ParentBtn->setEnabled(!locked);
    TitleEd->RichViewEdit()->setReadOnly(networkReadOnly);
}

// The title is tested with and without its markup, so a title made of formatting alone counts as
// empty. OKBtnClick relies on the button's state as its validity test.
void TNotePropDialog::UpdateOK() {
    OKBtn->setEnabled(!TitleEd->GetText().trimmed().isEmpty() &&
                      !TitleEd->RichViewEdit()->toPlainText().trimmed().isEmpty());
}

// Gives 0 for an account row, whose data is not positive, and for an empty list, whose missing
// data converts to 0. Callers take 0 as no notebook.
qint32 TNotePropDialog::ChosenTreeID() const {
    const qint64 value = ListCB->currentData().toLongLong();
    return value > 0 ? qint32(value) : 0;
}

void TNotePropDialog::ListCBChange(int Index) {
    if (FFilling || Index < 0) return;
    // An account row gives its first notebook.
    if (ListCB->itemData(Index).toLongLong() <= 0 && Index + 1 < ListCB->count()) {
        // Moving the index calls this method again for the next row, so this call returns at once
        // and leaves the caption to the inner one. An account without notebooks is passed over the
        // same way, until a notebook or the last row is reached.
        ListCB->setCurrentIndex(Index + 1);
        return;
    }
    UpdateParentCaption();
}

// Does more than set the caption: it also clears FIdParent when the parent cannot be found or lies
// in another notebook. A parent in notebook 5 is dropped once notebook 8 is chosen, and going back
// to 5 does not restore it.
void TNotePropDialog::UpdateParentCaption() {
    if (FIdParent != 0) {
        TNote* parent = static_cast<TNote*>(FNotes->FindItem(FIdParent));
        if (!parent) {
            // The parent is loaded only when the dialog's own list does not hold it yet, so later
            // calls find it without another read.
            FNotes->Load(QString::number(FIdParent));
            parent = static_cast<TNote*>(FNotes->FindItem(FIdParent));
        }
        if (parent && parent->idTree() == ChosenTreeID()) {
            ParentBtn->setText(parent->Title());
            return;
        }
        // A parent from another notebook is dropped.
        FIdParent = 0;
        ParentBtn->setText(GetLangStr(898));
        return;
    }
    ParentBtn->setText(GetLangStr(FNote->idItem() > 0 && FNote->GetIsStored() ? 898 : 897));
}

void TNotePropDialog::ParentBtnClick() {
    // Keeps one click from closing the tree form and opening it again at once. The timer is
    // invalid until the first close, so the first click always passes this test.
    if (FTreeClosedTick.isValid() && FTreeClosedTick.elapsed() < ParentReopenGuardMs) return;
    if (FTreeForm) return;
    // The form gets the note as its current item, so the note must carry the parent chosen so far
    // and not the one it came with.
    FNote->SetidParent(FIdParent);
    auto* form = new TTreeForm(this);
    FTreeForm = form;
    form->FCurrentItem = FNote;
    form->FCurrentListID = ChosenTreeID();
    form->FParentBtn = ParentBtn;
    // Only a confirmed choice replaces the parent. The form is still running its own close code
    // here, so it is deleted later, and clearing FTreeForm lets the next click open a new one.
    form->OnClose = [this](TTreeForm& Form) {
        if (Form.ModalResultOK()) {
            FIdParent = Form.FSelectedID;
            UpdateParentCaption();
        }
        FTreeClosedTick.start();
        Form.deleteLater();
        FTreeForm = nullptr;
    };
    form->Show();
}

void TNotePropDialog::SelectBtnClick() {
    if (!FNoteIcons) return;
    TImageList* images = MainImageList(TMainImageList::NotesIL);
    // SelectIcon works on a copy, so a cancelled choice leaves FIconIndex alone. The note itself
    // gets the icon in OKBtnClick.
    int icon = FIconIndex;
    if (!SelectIcon(images, *FNoteIcons, icon, false, false, false, false)) return;
    FIconIndex = icon;
    IconPB->update();
}

void TNotePropDialog::FavTIClick() {
    FNote->SetFavorite(!FNote->Favorite());
    // The action has already flipped its own check mark on the click, so it is set from the note
    // to keep the two from drifting apart.
    FavTI->setChecked(FNote->Favorite());
}

// Writes the controls to the note and stores it; false means nothing was written and the dialog
// stays open. The enabled test is needed because the Enter key and the silent route of
// EditNoteProperties do not pass through the button.
bool TNotePropDialog::OKBtnClick() {
    if (!OKBtn->isEnabled()) return false;
    TNote& note = *FNote;
    TDB& db = note.GetList().DB();
    // Title and icon.
    note.SetTitleHTML(TitleEd->GetText());
    note.SetIconIndex(FIconIndex);
    // The status entry; on a server database it also becomes the access of new items.
    const int entry = StatusCB->currentData().toInt();
    // An empty box has no data and would read as entry 0, hence the index test. The upper limit
    // keeps out the users entry, 3464, which opens a dialog and is no status.
    if (StatusCB->currentIndex() >= 0 && entry < 2) {
        note.SetStatus(TItemStatus(entry));
        if (db.NetworkDB()) {
            // With access 6, an unticked read-only box gives new items read and write access 6, a
            // ticked one read access 6 and write access 0.
            db.SetNewItemAccess(note.Access(), ReadOnlyCB->isChecked() ? 0 : note.Access());
        }
    }
    // Notebook and parent.
    if (const qint32 tree = ChosenTreeID(); tree != 0) note.SetidTree(tree);
    // Has to run before the parent is written, as it drops one that does not belong to the chosen
    // notebook.
    UpdateParentCaption();
    note.SetidParent(FIdParent);
    note.SetStatusReadOnly(ReadOnlyCB->isChecked());
    note.SetTags(FTags.join(QStringLiteral(", ")));
    // Stored in one write transaction.
    const bool isNew = !(note.idItem() > 0 && note.GetIsStored());
    {
        // The note and its tabs belong together, so they share the transaction; Commit is reached
        // only when both stores have returned without an exception.
        TWriteTransaction write(db);
        note.Store(true);
        note.Tabs().Store(true);
        write.Commit();
    }
    if (isNew)
        if (auto* main = ShellMainWindow()) main->SetJustCreatedItemID(note.idItem());
    return true;
}

bool TNotePropDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // Returning true replaces the widget's own painting. The background is filled even without an
    // icon, so a previously drawn one does not remain.
    if (Watched == IconPB && Event->type() == QEvent::Paint) {
        QPainter painter(IconPB);
        painter.fillRect(IconPB->rect(), IconPB->palette().color(QPalette::Base));
        if (FIconIndex >= 0 && FNoteIcons)
            if (TImageList* images = MainImageList(TMainImageList::NotesIL)) {
                // FIconIndex counts in the icon list, not in the image list, so it has to be
                // translated; a negative result leaves the field blank.
                const int index = FNoteIcons->GetImageListIndex(FIconIndex);
                if (index >= 0) painter.drawPixmap(0, 0, images->Pixmap(index));
            }
        return true;
    }
    return TParentModalForm::eventFilter(Watched, Event);
}

void TNotePropDialog::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        // Enter is used up even if OK refuses, so the base class cannot act on it and close the
        // dialog with an empty title.
        if (OKBtnClick()) done(mrOk);
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        done(mrCancel);
        return;
    }
    TParentModalForm::keyPressEvent(Event);
}

// Adds a note to the list, lets Edit fill and store it, and returns it only when Edit gives true.
// The note stays in Notes. A negative Tree or a Parent of 0 leaves the value that AddNew gave.
TNote* AddNoteThroughDialog(TNoteList& Notes, qint64 Parent, qint32 Tree, int Index,
                            const std::function<bool(TNote&)>& Edit) {
    TNote* note = Notes.AddNew();
    if (Tree >= 0) note->SetidTree(Tree);
    if (Parent != 0) note->SetidParent(Parent);
    // A negative index means the end of the siblings, those with the same parent and notebook.
    // Indexes 0, 1 and 4 give 5, and no siblings give 0. The notebook and parent must be set
    // beforehand, since the comparison uses them.
    if (Index < 0) {
        int largest = -1;
        for (qsizetype i = 0; i < Notes.Count(); ++i) {
            TNote* other = Notes.Get(i);
            if (other != note && other->idParent() == note->idParent() && other->idTree() == note->idTree())
                largest = std::max(largest, int(other->Index()));
        }
        Index = largest + 1;
    }
    note->SetIndex(Index);
    note->Tabs().AddNew();
    bool stored = false;
    try {
        stored = Edit(*note);
    } catch (...) {
        // A refused store leaves the list as it was.
        Notes.Delete(Notes.IndexOf(note));
        throw;
    }
    if (stored) return note;
    // The position is looked up again because Edit may have changed the list in the meantime. A
    // cancelled edit thus leaves no unsaved note behind.
    Notes.Delete(Notes.IndexOf(note));
    return nullptr;
}

// Runs the dialog, or with Silent only its fill and store steps without showing it. Returns false
// when the user cancels or OK refuses, for example over an empty title.
bool EditNoteProperties(TNote& Note, TNoteIconList* Icons, TUndoStack* UndoStack, bool Silent) {
    std::unique_ptr<TNoteIconList> own;
    if (!Icons) {
        own = std::make_unique<TNoteIconList>(Note.GetList().DB());
        own->LoadAll();
        if (TImageList* icons = MainImageList(TMainImageList::NotesIL)) {
            TImageListItemImages images(*icons);
            // A freshly loaded icon list is entered into the shared image list first, so that its
            // icons have pictures to be drawn from. The list is held outside the dialog's block
            // and so outlives it.
            own->StoreToImageList(images);
        }
        Icons = own.get();
    }
    bool sticky = false;
    bool ok = false;
    {
        TNotePropDialog dialog(Note, Icons, UndoStack, nullptr);
        dialog.FormShow();
        ok = Silent ? dialog.OKBtnClick() : dialog.ShowParentModal() == mrOk;
        // Read inside the block, because the check box is destroyed with the dialog. It is written
        // only after the store, when a new note can be addressed by its id.
        sticky = dialog.StickyCB->isChecked();
    }
    if (!ok) return false;
    // Written on every OK, also when unchanged.
    SetNotesSticky(Note.GetList().DB(), QString::number(Note.idItem()), sticky);
    // The refresh follows the write, so the sticky notes are rebuilt from the new state; without
    // that shell part the step is skipped.
    if (IStickyNotesShell* stickies = ShellInterface<IStickyNotesShell>())
        stickies->RefreshStickyNotes(false);
    return true;
}
