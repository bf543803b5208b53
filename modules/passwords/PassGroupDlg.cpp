/*
 * Edits the title, icon, parent, access and read-only state of a password group in a modal dialog.
 * EditPassGroup supplies the icons, creates the dialog, calls FormShow and then shows it. FormShow
 * copies the caller's group into a list owned by the dialog, and from then on FGroup means that
 * copy. Title, icon and parent wait in controls and fields until OKBtnClick writes them to the
 * copy and stores it, while access picked in the status list goes to the copy at once. Cancelling
 * stores nothing of the group.
 */
#include "modules/passwords/PassGroupDlg.h"

#include "core/db/DB.h"
#include "core/items/NoteIcon.h"
#include "core/items/PassEntry.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/foundation/ItemStatusBox.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/ItemImages.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/TreeForm.h"
#include "ui/foundation/markup/EditHelpers.h"
#include "ui/foundation/pickers/SelIconDlg.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/undo/UndoStack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The status list's entry that opens the users dialog.
constexpr int PassGroupUsersEntry = 3464;

} // namespace

std::function<void(qint64 idGroup)>& PassGroupDialogClosedHook() {
    // Shared by the whole program and empty until somebody assigns it, so the destructor tests it
    // before the call.
    static std::function<void(qint64)> hook;
    return hook;
}

// FGroup points at the caller's group only until FormShow. The undo stack and the icon list are
// borrowed, may be null, and must outlive the dialog.
TPassGroupDialog::TPassGroupDialog(TPassGroup& Group, TUndoStack* UndoStack, TNoteIconList* GroupIcons, QWidget* Owner)
    : TParentModalForm(Owner), FGroup(&Group), FGroupIcons(GroupIcons), FUndoStack(UndoStack) {
    setObjectName(QStringLiteral("PassGroupDialog"));
    SetTag(this, -609);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* main = new QVBoxLayout(this);
    TitleEd = new QLineEdit(this);
    TitleEd->setObjectName(QStringLiteral("TitleEd"));
    TitleEd->setFrame(false);
    main->addWidget(TitleEd);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    main->addWidget(line);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* grid = new QGridLayout(Panel1);
    SelectBtn = NewDialogButton(Panel1, QStringLiteral("SelectBtn"), -2508);
    IconPB = new QWidget(Panel1);
    IconPB->setObjectName(QStringLiteral("IconPB"));
    IconPB->setFixedSize(16, 16);
    // IconPB is a plain widget without a paint method of its own; eventFilter catches its paint
    // event and draws the icon.
    IconPB->installEventFilter(this);
    ParentBtn = NewDialogButton(Panel1, QStringLiteral("ParentBtn"), -1073);
    StatusCB = new QComboBox(Panel1);
    StatusCB->setObjectName(QStringLiteral("StatusCB"));
    SetTag(StatusCB, -239);
    ReadOnlyCB = new QCheckBox(Panel1);
    ReadOnlyCB->setObjectName(QStringLiteral("ReadOnlyCB"));
    SetTag(ReadOnlyCB, -3456);
    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(SelectBtn);
    iconRow->addWidget(IconPB);
    iconRow->addStretch(1);
    grid->addLayout(iconRow, 0, 0, 1, 2);
    grid->addWidget(ParentBtn, 1, 0, 1, 2);
    grid->addWidget(StatusCB, 2, 0);
    grid->addWidget(ReadOnlyCB, 2, 1);
    main->addWidget(Panel1);
    auto* line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    main->addWidget(line2);
    AddOKCancelRow(this, main, OKBtn, CancelBtn);

    TitleEd->installEventFilter(this);
    connect(TitleEd, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    connect(SelectBtn, &QPushButton::clicked, this, [this] { SelectBtnClick(); });
    connect(ParentBtn, &QPushButton::clicked, this, [this] { ParentBtnClick(); });
    // The activated signal comes from the user's choice alone, so filling the list or setting its
    // index in code does not reach StatusChanged.
    connect(StatusCB, &QComboBox::activated, this, [this](int index) { StatusChanged(index); });
    connect(ReadOnlyCB, &QCheckBox::clicked, this, [this] { ReadOnlyCBClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (OKBtnClick()) done(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrNo); });
}

TPassGroupDialog::~TPassGroupDialog() {
    // Deleted here while the fields still exist, because the tree's OnClose handler writes to
    // them. As a child widget it would otherwise go in the base destructor, after those fields.
    if (FTreeForm) delete FTreeForm.data();
    // Runs after OK and cancel alike, with the id that FormShow read. A zero id is not reported.
    if (PassGroupDialogClosedHook() && FidGroup) PassGroupDialogClosedHook()(FidGroup);
}

// Must run once, before the dialog is shown. A second call would take the copy for the caller's
// group and replace the list that holds it.
void TPassGroupDialog::FormShow() {
    FFilling = true;
    TPassGroup& caller = *FGroup;
    TDB& db = caller.List().DB();
    // The parent of a stored group is changed in the tree, not here.
    const bool stored = caller.IsStoredKnown() || caller.GetIsStored();
    ParentBtn->setVisible(!stored);
    LocalizeComponent(this);
    TitleEd->setPlaceholderText(GetLangStr(330));
    FGroups = std::make_unique<TPassGroupList>(db);
    TPassGroup* copy = FGroups->AddNew();
    copy->Assign(caller, true);
    if (FUndoStack) FUndoStack->RegisterList(*FGroups);
    FGroup = copy;
    FidGroup = copy->idItem();
    FidParent = copy->idParent();
    TitleEd->setText(copy->Subject());
    FIconIndex = copy->IconIndex();
    // An icon missing from the list becomes -1, which IconPaint shows as an empty square and OK
    // writes to the group unless another is picked.
    if (!FGroupIcons || !FGroupIcons->FindIcon(FIconIndex)) FIconIndex = -1;
    IconPB->show();
    SelectBtn->setEnabled(true);
    FillStatus();
    ReadOnlyCB->setChecked(copy->GetStatusReadOnly());
    TitleEd->selectAll();
    // Cleared before the next call, because ReadOnlyCBClick does nothing while it is set.
    // setChecked emits no clicked signal, so the handler has to be called by hand.
    FFilling = false;
    // Also on showing: a group the user may not change shows its controls
    // locked, not enabled with changes that the setters would drop.
    ReadOnlyCBClick();
    // Setting an empty title changes no text and so sends no textChanged; the OK button needs this
    // call for that case.
    UpdateOK();
    // Comes after LocalizeComponent, so that the parent's name is what stays on the button.
    UpdateParentCaption();
}

void TPassGroupDialog::UpdateParentCaption() {
    if (FidParent != 0) {
        TPassGroupList parents(FGroup->List().DB());
        parents.Load(QString::number(FidParent));
        // The id is compared too, so that only the wanted group lends its name to the button.
        if (parents.Count() > 0 && parents.Get(0)->idItem() == FidParent) {
            ParentBtn->setText(parents.Get(0)->Subject());
            return;
        }
        // Deleted or not visible: the top level.
        FidParent = 0;
    }
    ParentBtn->setText(GetLangStr(1073));
}

void TPassGroupDialog::ParentBtnClick() {
    // A click that arrives together with the closing of the tree would otherwise open it again at
    // once. The tick is invalid until a tree has been closed, so the first click passes.
    if (FTreeClosedTick.isValid() && FTreeClosedTick.elapsed() < ParentReopenGuardMs) return;
    if (FTreeForm) return;
    // The tree reads its current item from the copy, which must therefore carry the parent chosen
    // so far, even though OK has not been pressed.
    FGroup->SetidParent(FidParent);
    auto* form = new TTreeForm(this);
    FTreeForm = form;
    form->FCurrentItem = FGroup;
    form->FParentBtn = ParentBtn;
    form->OnClose = [this](TTreeForm& Form) {
        if (Form.ModalResultOK()) {
            FidParent = Form.FSelectedID;
            UpdateParentCaption();
        }
        // Starts the reopening guard after any close, accepted or not.
        FTreeClosedTick.start();
        // Deferred because the form is still running its own OnClose. Clearing FTreeForm right
        // away lets ParentBtnClick open a new tree before the old one is gone.
        Form.deleteLater();
        FTreeForm = nullptr;
    };
    form->Show();
}

void TPassGroupDialog::SelectBtnClick() {
    if (!FGroupIcons) return;
    TImageList* images = MainImageList(TMainImageList::NotesIL);
    // The picker works on a local value, so a cancelled choice leaves FIconIndex as it was.
    int icon = FIconIndex;
    if (!SelectIcon(images, *FGroupIcons, icon, false, false, false, false)) return;
    FIconIndex = icon;
    IconPB->update();
}

void TPassGroupDialog::IconPaint() {
    // Painting on the widget is allowed only during its paint event, so a redraw is asked for with
    // IconPB->update(), not by calling this method.
    QPainter painter(IconPB);
    painter.fillRect(IconPB->rect(), IconPB->palette().color(QPalette::Base));
    if (FIconIndex < 0 || !FGroupIcons) return;
    TImageList* images = MainImageList(TMainImageList::NotesIL);
    // FIconIndex is the icon's number in the group icons, not its place in the image list. A
    // negative place leaves just the background.
    const int index = FGroupIcons->GetImageListIndex(FIconIndex);
    if (images && index >= 0) painter.drawPixmap(0, 0, images->Pixmap(index));
}

void TPassGroupDialog::FillStatus() {
    FillItemStatusBox(*StatusCB, FGroup->List().DB(), FGroup->GetStatus() == isCustom, FGroup->GetNetworkReadOnly(),
                      PassGroupUsersEntry);
    ShowStatus();
}

void TPassGroupDialog::ShowStatus() {
    const QSignalBlocker blocker(StatusCB);
    // A status that the list does not hold gives index -1 and an empty selection, which OKBtnClick
    // checks for.
    StatusCB->setCurrentIndex(StatusCB->findData(int(FGroup->GetStatus())));
}

void TPassGroupDialog::StatusChanged(int Index) {
    const int entry = StatusCB->itemData(Index).toInt();
    TDB& db = FGroup->List().DB();
    if (entry == isCustom) {
        quint64 read = 0, write = 0;
        db.GetNewItemAccess(read, write);
        FGroup->SetAccess(read);
    } else if (entry == PassGroupUsersEntry) {
        qint64 mask = qint64(FGroup->Access());
        if (SelectUsers(this, mask)) {
            // Fetched for the write mask alone: it is passed back unchanged while the read mask
            // becomes the chosen users.
            quint64 read = 0, write = 0;
            db.GetNewItemAccess(read, write);
            db.SetNewItemAccess(quint64(mask), write);
            FGroup->SetAccess(quint64(mask));
        }
        // Also after a cancelled users dialog, so that the selection leaves the users entry, which
        // is no status.
        FillStatus();
        return;
    }
    ShowStatus();
}

void TPassGroupDialog::ReadOnlyCBClick() {
    if (FFilling) return;
    TDB& db = FGroup->List().DB();
    const bool networkReadOnly = FGroup->GetNetworkReadOnly();
    // On a local database a ticked box locks the group; on a network database the tick alone does
    // not. A group that is read-only through the network is locked in both cases.
    const bool editable = (!ReadOnlyCB->isChecked() || db.NetworkDB()) && !networkReadOnly;
    EnableControls(Panel1, editable, 1);
    Panel1->setEnabled(!networkReadOnly);
    StatusCB->setEnabled(editable);
    // The box lies in Panel1, so it is set after EnableControls. On a local database it has to
    // stay usable while ticked, or the user could not untick it.
    ReadOnlyCB->setEnabled(!networkReadOnly);
    // The name lies outside the panel but is locked with it.
    TitleEd->setReadOnly(!editable);
}

void TPassGroupDialog::UpdateOK() {
    OKBtn->setEnabled(!TitleEd->text().isEmpty());
}

bool TPassGroupDialog::OKBtnClick() {
    if (TitleEd->text().isEmpty()) return false;
    TPassGroup& group = *FGroup;
    group.SetTitle(TitleEd->text());
    group.SetIconIndex(FIconIndex);
    group.SetidParent(FidParent);
    const int entry = StatusCB->currentData().toInt();
    TDB& db = group.List().DB();
    // With nothing selected currentData is empty and toInt gives 0, which would pass for a status,
    // hence the index test. The users entry, 3464, fails entry < 2 and is never cast to a status.
    if (StatusCB->currentIndex() >= 0 && entry < 2) {
        group.SetStatus(TItemStatus(entry));
        if (!ExtractDBServer(db.DatabaseName()).isEmpty()) {
            quint64 read = 0, write = 0;
            db.GetNewItemAccess(read, write);
            // On a database with a server, later new items start with this group's access. A
            // ticked read-only box sets their write mask to 0, otherwise the present one is kept.
            // Access is read after SetStatus, so it reflects the status just set.
            db.SetNewItemAccess(group.Access(), ReadOnlyCB->isChecked() ? 0 : write);
        }
    }
    group.SetStatusReadOnly(ReadOnlyCB->isChecked());
    // Comes last, so that the store takes in all the values set above.
    group.Store(false);
    return true;
}

bool TPassGroupDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == IconPB && Event->type() == QEvent::Paint) {
        IconPaint();
        // Handled: the widget must not paint over the icon.
        return true;
    }
    if (Watched == TitleEd && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Backspace) {
            // After a deletion the next letter keeps the case it is typed in. When m became M and
            // the user erases it and types m again, the m stays; that key clears the flag, so the
            // one after it is treated normally.
            FDontCapitalize = true;
            return false;
        }
        const QString text = key->text();
        if (text.size() == 1 && text.at(0).isPrint()) {
            QChar typed = text.at(0);
            const bool capitalize = Settings::Options::CapitalizeFirstLetter && !FDontCapitalize;
            FDontCapitalize = false;
            // Only a changed character is inserted here and its key event swallowed. In the other
            // cases the event goes on to the edit, which inserts the character itself.
            if (capitalize && AutoCapitalizeEditKey(TitleEd, typed) && typed != text.at(0)) {
                TitleEd->insert(QString(typed));
                return true;
            }
        }
    }
    if (Watched == TitleEd && Event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete)
        FDontCapitalize = true;
    return TParentModalForm::eventFilter(Watched, Event);
}

void TPassGroupDialog::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        // Enter is used up even while OK is disabled, so it can't set off another button.
        if (OKBtn->isEnabled() && OKBtnClick()) done(mrOk);
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        // Differs from the Cancel button's mrNo, but EditPassGroup tests for mrOk and treats both
        // as cancelled.
        done(mrCancel);
        return;
    }
    TParentModalForm::keyPressEvent(Event);
}

bool EditPassGroup(TPassGroup& Group, TUndoStack* UndoStack, TNoteIconList* GroupIcons) {
    // Declared before the dialog, so it is destroyed after it; the dialog keeps a plain pointer to
    // this list.
    std::unique_ptr<TNoteIconList> own;
    if (!GroupIcons) {
        own = std::make_unique<TNoteIconList>(Group.List().DB());
        own->LoadAll();
        if (TImageList* icons = MainImageList(TMainImageList::NotesIL)) {
            TImageListItemImages images(*icons);
            // The loaded icons need places in the shared image list, since IconPaint draws from
            // there.
            own->StoreToImageList(images);
        }
        GroupIcons = own.get();
    }
    TPassGroupDialog dialog(Group, UndoStack, GroupIcons, nullptr);
    dialog.FormShow();
    // The dialog is destroyed after this comparison, so the closed hook has run by the time the
    // caller gets the result.
    return dialog.ShowParentModal() == mrOk;
}
