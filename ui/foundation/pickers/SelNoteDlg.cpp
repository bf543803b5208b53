/*
 * Lets the user pick a note from a tree view with one tab per note tree, or type a title that
 * becomes a new note. SelectNote drives it: FormShow loads icons, notes and trees, LoadNotes fills
 * the rows of one tree, OKBtnClick sets FidNote, and FormHide drops the loaded data. The rows
 * point to notes held by FView, so they are emptied before those notes are reloaded or freed.
 * FFilling keeps a tab change made by LoadNotes itself from starting another load.
 */
#include "ui/foundation/pickers/SelNoteDlg.h"

#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteIcon.h"
#include "core/items/TreeInfo.h"
#include "core/items/WriteTransaction.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/ItemImages.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/NoteTreeTabs.h"
#include "ui/foundation/widgets/Edits.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The stored title (as markup) takes 400 characters.
constexpr int NoteTitleLimit = 400;

} // namespace

QVariant TNoteRowsModel::data(const QModelIndex& Index, int Role) const {
    if (Role == Qt::DecorationRole && Index.column() == 0) {
        auto* note = dynamic_cast<TNote*>(NodeObject(Index).Item);
        TImageList* icons = MainImageList(TMainImageList::NotesIL);
        // A note without an icon, or with an index beyond the image list, is shown without a
        // picture.
        if (note && icons && note->IconIndex() >= 0 && note->IconIndex() < icons->Count())
            return icons->Icon(note->IconIndex());
        return {};
    }
    return TNodeTreeModel::data(Index, Role);
}

QHash<qint64, QModelIndex> FillNoteRows(TNodeTreeModel& Model, const TNoteList& Notes, qint32 idTree) {
    QHash<qint64, QModelIndex> rows;
    rows.reserve(Notes.Count());
    // In the view's order siblings follow each other: the parent row found
    // last is asked first, before the hash of every row.
    qint64 lastParent = 0;
    QModelIndex lastParentRow;
    for (qsizetype i = 0; i < Notes.Count(); ++i) {
        TNote* note = Notes.Get(i);
        if (note->idTree() != idTree) continue;
        QModelIndex under;
        // Of notes 1 (no parent), 2 and 3 (both under 1), note 2 finds row 1 in the hash and
        // remembers it, and note 3 takes the remembered row. A parent of 0 is ruled out first, as
        // it would match the starting value of lastParent.
        if (const qint64 idParent = note->idParent(); idParent != 0 && idParent == lastParent) {
            under = lastParentRow;
        } else if (idParent != 0) {
            // A parent of another tree, or one later in the order, has no row yet.
            const auto parent = rows.constFind(idParent);
            if (parent != rows.constEnd()) {
                under = *parent;
                lastParent = idParent;
                lastParentRow = under;
            }
        }
        rows.insert(note->idItem(), Model.AddNode(under, {note, nullptr}, nmItem, {note->Title()}));
    }
    return rows;
}

TSelNoteDialog::TSelNoteDialog(TDB& DB, QWidget* Owner)
    : TParentModalForm(Owner), FDB(&DB), FModel(std::make_unique<TNoteRowsModel>(1)) {
    setObjectName(QStringLiteral("SelNoteDialog"));
    SetTag(this, -3020);
    auto* layout = new QVBoxLayout(this);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -3021);
    Label2->setWordWrap(true);
    layout->addWidget(Label2);
    NotesVT = new QTreeView(this);
    NotesVT->setObjectName(QStringLiteral("NotesVT"));
    NotesVT->setHeaderHidden(true);
    NotesVT->setModel(FModel.get());
    layout->addWidget(NotesVT, 1);
    FTreeTabs = std::make_unique<TNoteTreeTabs>(this);
    TreesTC = FTreeTabs->Control();
    layout->addWidget(FTreeTabs->Widget());
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -3022);
    layout->addWidget(Label1);
    NameEd = new TEdit(this);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    // This limits the typed characters; the stored markup can be longer, which OKBtnClick deals
    // with.
    NameEd->setMaxLength(NoteTitleLimit);
    Label1->setBuddy(NameEd);
    layout->addWidget(NameEd);
    AddOKCancelRow(this, layout, OKBtn, CancelBtn);
    FTreeTabs->SetOnChange([this] { TreesTCChange(); });
    connect(NameEd, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    // FidNote has to be set before the modal result ends the dialog, since SelectNote reads it
    // right after.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        SetModalResult(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    resize(360, 420);
}

// Members are destroyed before the child widgets, so FModel would otherwise be gone while NotesVT
// still refers to it.
TSelNoteDialog::~TSelNoteDialog() {
    // The view goes before the model it shows.
    NotesVT->setModel(nullptr);
}

void TSelNoteDialog::FormShow() {
    FNoteIcons = std::make_unique<TNoteIconList>(*FDB);
    FNoteIcons->LoadAll();
    // The rows draw their icons from this shared list by the notes' icon index, so it is filled
    // from this database's icons before rows are shown.
    if (TImageList* icons = MainImageList(TMainImageList::NotesIL)) {
        TImageListItemImages images(*icons);
        FNoteIcons->StoreToImageList(images);
    }
    LocalizeComponent(this);
    FView = std::make_unique<TNoteView>(*FDB, false, false);
    FView->Load(0);
    FTrees = std::make_unique<TNoteTreeInfoList>(*FDB);
    FTrees->Load();
    // The offered tree belongs to FTrees and gets a tab like a stored one, but is not stored until
    // OKBtnClick makes a note in it.
    FOfferedTree = FTrees->Count() == 0 ? FTrees->AddNew() : nullptr;
    QList<std::pair<QString, int>> tabs;
    for (qsizetype i = 0; i < FTrees->Count(); ++i)
        tabs.append({FTrees->Get(i)->GetName(), int(FTrees->Get(i)->idItem())});
    // FView and FTrees have to exist by now: a tab change reported from here leads through
    // TreesTCChange to LoadNotes, which uses both.
    FTreeTabs->SetTabs(tabs);
    LoadNotes(0);
}

// Null also before FormShow and after FormHide, when there is no tree list.
TTreeInfo* TSelNoteDialog::ActiveTree() const {
    if (!FTrees) return nullptr;
    const int tab = FTreeTabs->TabIndex();
    if (tab < 0 || tab >= FTreeTabs->Count()) return nullptr;
    return static_cast<TTreeInfo*>(FTrees->FindItem(FTreeTabs->TabTag(tab)));
}

void TSelNoteDialog::LoadNotes(qint32 idTree) {
    FFilling = true;
    NotesVT->setUpdatesEnabled(false);
    // The rows are filled detached from the view: one reset, not one
    // notification per row.
    QItemSelectionModel* oldSelection = NotesVT->selectionModel();
    NotesVT->setModel(nullptr);
    // setModel leaves the previous selection model alive, so it is deleted here, after the view
    // has let go of it.
    delete oldSelection;
    FModel->Clear();
    FRows.clear();
    TNoteList& notes = FView->Notes();
    notes.LoadAll();
    FView->Sort();
    // An idTree that is not found falls back to the first tree, as does a missing active tab; the
    // tab is then moved to the tree really shown.
    TTreeInfo* tree = idTree ? static_cast<TTreeInfo*>(FTrees->FindItem(idTree)) : ActiveTree();
    if (!tree && FTrees->Count() > 0) tree = FTrees->Get(0);
    if (tree) {
        for (int i = 0; i < FTreeTabs->Count(); ++i)
            if (FTreeTabs->TabTag(i) == int(tree->idItem())) FTreeTabs->SetTabIndex(i);
        FRows = FillNoteRows(*FModel, notes, qint32(tree->idItem()));
    }
    NotesVT->setModel(FModel.get());
    // Each setModel gives the view a new selection model, so this connection is made anew on each
    // load.
    connect(NotesVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateOK(); });
    // Expansion is kept by the view, not the model, and can be restored only once the rows are
    // attached.
    for (auto row = FRows.constBegin(); row != FRows.constEnd(); ++row)
        if (auto* note = static_cast<TNote*>(NodeObject(*row).Item); note->Expanded()) NotesVT->setExpanded(*row, true);
    if (tree && tree->SelectedItem()) {
        const auto selected = FRows.constFind(tree->SelectedItem());
        if (selected != FRows.constEnd()) NotesVT->setCurrentIndex(*selected);
    }
    NotesVT->setUpdatesEnabled(true);
    FFilling = false;
    UpdateOK();
}

void TSelNoteDialog::TreesTCChange() {
    if (FFilling || !FTrees) return;
    LoadNotes(0);
}

void TSelNoteDialog::UpdateOK() {
    OKBtn->setEnabled(!NameEd->text().trimmed().isEmpty() ||
                      (NotesVT->selectionModel() && NotesVT->currentIndex().isValid()));
}

// A typed name wins over the focused note; blanks alone count as no name. With neither, FidNote
// becomes 0.
void TSelNoteDialog::OKBtnClick() {
    const QString name = NameEd->text().trimmed();
    if (name.isEmpty()) {
        TVexaItem* note = NotesVT->currentIndex().isValid() ? NodeObject(NotesVT->currentIndex()).Item : nullptr;
        FidNote = note ? note->idItem() : 0;
        return;
    }
    TTreeInfo* tree = ActiveTree();
    if (!tree) tree = FOfferedTree;
    TNote* note = FView->Notes().AddNew();
    // The title is stored as markup ("<" takes four characters there): a
    // title whose stored form would not fit the column is held shorter.
    QString title = name;
    note->SetTitle(title);
    // Each round cuts a fifth of the excess, at least one character so that the loop advances: a
    // stored form of 450 loses (450 - 400) / 5 = 10 characters, one of 404 loses 1. The form is
    // measured again after each cut, and the last character is never removed.
    while (title.size() > 1 && note->EncodeLinks(note->TitleHTML()).size() > NoteTitleLimit) {
        title.chop(std::max<qsizetype>(1, (note->EncodeLinks(note->TitleHTML()).size() - NoteTitleLimit) / 5));
        note->SetTitle(title);
    }
    // The offered tree and the note it holds are stored together or not
    // at all, so that no note refers to a tree that is not there.
    InWriteTransaction(*FDB, false, [&] {
        // The tree is stored first, so that the note takes the id the tree has once it is stored.
        if (tree && tree == FOfferedTree) tree->Store(true);
        if (tree) note->SetidTree(qint32(tree->idItem()));
        note->Store(true);
    });
    // From here on it is an ordinary tree; another new note must not store it as the offered one
    // again.
    if (tree == FOfferedTree) FOfferedTree = nullptr;
    FidNote = note->idItem();
}

// Takes things down from the user to the used: view, rows, then the notes and trees they point to.
// FOfferedTree points into FTrees and is cleared with it. FidNote is left as it is.
void TSelNoteDialog::FormHide() {
    NotesVT->setModel(nullptr);
    FModel->Clear();
    FRows.clear();
    FView.reset();
    FTrees.reset();
    FNoteIcons.reset();
    FOfferedTree = nullptr;
}

bool SelectNote(TDB& DB, qint64& NoteId) {
    TSelNoteDialog dialog(DB);
    dialog.FormShow();
    const bool ok = dialog.ShowParentModal() == mrOk;
    NoteId = ok ? dialog.FidNote : 0;
    dialog.FormHide();
    return ok;
}
