// The saved-subjects dialog: the list, its editing, pinning and deleting
// rules, and writing the lists back on OK.
#include "mail/messages/ManageSubjDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Localize.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column 0 carries the check box and column 1 the text; column 1 also keeps, under Qt::UserRole,
// the row's index in FAllSubjects.
constexpr int SubjectColumn = 1;

// Runs the body of a signal handler and logs whatever it throws, because an exception must not
// travel back through Qt's event dispatch.
template <typename F> void DialogStep(F&& Step) {
    try {
        Step();
    } catch (...) {
        LogCurrentException();
    }
}

// The subject column's in-place editor: the dialog learns when one opens
// and how it closed.
class TSubjectDelegate : public QStyledItemDelegate {
public:
    // The dialog is also the QObject parent and so deletes the delegate; the view takes no
    // ownership in setItemDelegate.
    TSubjectDelegate(TManageSubjectsDialog* Dialog) : QStyledItemDelegate(Dialog), FDialog(Dialog) {
        // Escape closes an editor with RevertModelCache, so only that hint counts as a cancel;
        // Enter or a lost focus commits the text first and arrives with another hint. The
        // connection is made before the view gets the delegate, so EditorClosed runs ahead of the
        // view's own handling of the signal.
        connect(this, &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget*, EndEditHint Hint) { FDialog->EditorClosed(Hint == RevertModelCache); });
    }
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        // The editable flag belongs to the whole row, so a double click on the check column asks
        // for an editor too; null refuses it.
        if (Index.column() != SubjectColumn) return nullptr;
        QWidget* Editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        // Kept in a QPointer, which turns null by itself when the view destroys the editor.
        FDialog->FEditor = Editor;
        return Editor;
    }
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                              const QModelIndex&) const override {
        // One pixel right of the cell, over the rest of it.
        Editor->setGeometry(Option.rect.adjusted(1, 0, 0, 0));
    }

private:
    TManageSubjectsDialog* FDialog;
};

// The shortcut works only because the action is added to Owner, and its context lets it fire while
// Owner or one of its child widgets has the focus.
QAction* NewDialogAction(QWidget* Owner, const char* Name, const QKeySequence& Key) {
    auto* A = new QAction(Owner);
    A->setObjectName(QString::fromLatin1(Name));
    A->setShortcut(Key);
    A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Owner->addAction(A);
    return A;
}

} // namespace

TManageSubjectsDialog::TManageSubjectsDialog(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("ManageSubjectsDialog"));
    setWindowTitle(GetLangStr(6233));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    setMinimumSize(ScaleByDPI(300), ScaleByDPI(300));
    auto* Main = new QVBoxLayout(this);
    auto* Top = new QHBoxLayout;
    SubjectsVT = new QTreeWidget(this);
    SubjectsVT->setObjectName(QStringLiteral("SubjectsVT"));
    SubjectsVT->setColumnCount(2);
    SubjectsVT->setRootIsDecorated(false);
    SubjectsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SubjectsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    // EditKeyPressed is left out, so F2 reaches the Rename action and its enabled check instead of
    // the view's own editing.
    SubjectsVT->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);
    SubjectsVT->setItemDelegate(new TSubjectDelegate(this));
    Top->addWidget(SubjectsVT, 1);
    auto* Side = new QVBoxLayout;
    AddBtn = new QPushButton(GetLangStr(12), this);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    RenameBtn = new QPushButton(GetLangStr(35), this);
    RenameBtn->setObjectName(QStringLiteral("RenameBtn"));
    DeleteBtn = new QPushButton(GetLangStr(13), this);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    for (QPushButton* B : {AddBtn, RenameBtn, DeleteBtn}) {
        B->setAutoDefault(false);
        Side->addWidget(B);
    }
    Side->addStretch(1);
    Top->addLayout(Side);
    Main->addLayout(Top);
    DontSaveCB = new QCheckBox(GetLangStr(6234), this);
    DontSaveCB->setObjectName(QStringLiteral("DontSaveCB"));
    Main->addWidget(DontSaveCB);
    auto* Bottom = new QHBoxLayout;
    Bottom->addStretch(1);
    OKBtn = new QPushButton(GetLangStr(10), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(GetLangStr(11), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Enter and Escape are the form's own rules (keyPressEvent).
    for (QPushButton* B : {OKBtn, CancelBtn})
        B->setAutoDefault(false);
    Bottom->addWidget(OKBtn);
    Bottom->addWidget(CancelBtn);
    Main->addLayout(Bottom);

    Add = NewDialogAction(this, "Add", QKeySequence(Qt::Key_Insert));
    Rename = NewDialogAction(this, "Rename", QKeySequence(Qt::Key_F2));
    Delete = NewDialogAction(this, "Delete", QKeySequence(Qt::Key_Delete));
    connect(Add, &QAction::triggered, this, [this] {
        DialogStep([&] {
            if (Add->isEnabled()) AddExecute();
        });
    });
    connect(Rename, &QAction::triggered, this, [this] {
        DialogStep([&] {
            if (Rename->isEnabled()) RenameExecute();
        });
    });
    connect(Delete, &QAction::triggered, this, [this] {
        DialogStep([&] {
            if (Delete->isEnabled()) DeleteExecute();
        });
    });
    // The buttons only trigger the actions, so a click and a shortcut share one handler and one
    // enabled state.
    connect(AddBtn, &QPushButton::clicked, Add, &QAction::trigger);
    connect(RenameBtn, &QPushButton::clicked, Rename, &QAction::trigger);
    connect(DeleteBtn, &QPushButton::clicked, Delete, &QAction::trigger);
    connect(OKBtn, &QPushButton::clicked, this, [this] { DialogStep([&] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DontSaveCB, &QCheckBox::clicked, this, [this] { DialogStep([&] { DontSaveCBClick(); }); });
    // One signal reports both kinds of change: column 0 is a click on the check box, the other
    // column an accepted text.
    connect(SubjectsVT, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Row, int Column) {
        if (FMoving) return;
        DialogStep([&] {
            if (Column == 0) {
                SubjectsVTChecked(Row);
                return;
            }
            // An accepted edit: a new row's text joins the texts.
            const int Data = RowData(Row);
            // A new row carries -1. Its text is appended and the row takes the new index: with 12
            // texts already there it gets 12, and a later rename overwrites entry 12 instead of
            // adding another.
            if (Data < 0) {
                FAllSubjects << Row->text(SubjectColumn);
                // Storing the index is a change of the item as well and would raise itemChanged
                // again from inside its own handler. The blocker silences the widget's signals
                // only; the model still keeps the view up to date.
                const QSignalBlocker Quiet(SubjectsVT);
                Row->setData(SubjectColumn, Qt::UserRole, int(FAllSubjects.size() - 1));
            } else if (Data < FAllSubjects.size()) {
                // Deleting a row leaves its text in FAllSubjects, so the indexes held by the other
                // rows stay right.
                FAllSubjects[Data] = Row->text(SubjectColumn);
            }
        });
    });
    connect(SubjectsVT, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(SubjectsVT, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // Comes last, since filling the list ends in UpdateActions, which needs the actions and
    // buttons made above.
    FormShow();
}

// Gives -1 for a null row, for a row without stored data and for a new row alike, so callers need
// one test only.
int TManageSubjectsDialog::RowData(QTreeWidgetItem* Row) {
    if (!Row) return -1;
    const QVariant V = Row->data(SubjectColumn, Qt::UserRole);
    return V.isValid() ? V.toInt() : -1;
}

void TManageSubjectsDialog::FormShow() {
    SubjectsVT->setHeaderLabels({GetLangStr(6236), GetLangStr(1902)});
    QHeaderView* Header = SubjectsVT->header();
    Header->setStretchLastSection(true);
    Header->setSectionResizeMode(0, QHeaderView::Fixed);
    SubjectsVT->setColumnWidth(0, Header->fontMetrics().horizontalAdvance(GetLangStr(6236)) + ScaleByDPI(10) +
                                      ScaleByDPI(20));
    DontSaveCB->setChecked(Settings::Mail::DontSaveSubjects.Get());
    // List and rows are emptied together, because every row's data is an index into the list.
    FAllSubjects.clear();
    SubjectsVT->clear();
    const QStringList Pinned = Settings::Mail::MailPinnedSubject.Get();
    const QStringList Recent = Settings::Mail::MailSubject.Get();
    // The rows belong to the widget from the start, so each setCheckState and setText below would
    // raise itemChanged; a check would then run SubjectsVTChecked and move rows while the list is
    // still being filled.
    const QSignalBlocker Quiet(SubjectsVT);
    for (const QStringList* List : {&Pinned, &Recent}) {
        for (const QString& Text : *List) {
            auto* Row = new QTreeWidgetItem(SubjectsVT);
            Row->setFlags(Row->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
            Row->setCheckState(0, List == &Pinned ? Qt::Checked : Qt::Unchecked);
            Row->setText(SubjectColumn, Text);
            // The index is taken before the text is appended: two pinned and three recent subjects
            // give the rows 0 to 4.
            Row->setData(SubjectColumn, Qt::UserRole, int(FAllSubjects.size()));
            FAllSubjects << Text;
        }
    }
    UpdateActions();
}

// Visibility is asked as well, because an editor that is closed may live on hidden until the view
// deletes it.
bool TManageSubjectsDialog::Editing() const {
    return FEditor && FEditor->isVisible();
}

void TManageSubjectsDialog::UpdateActions() {
    const bool Edit = Editing();
    Add->setEnabled(!Edit);
    // Rename works on the current row, Delete on the selection, so the two can be enabled
    // independently.
    Rename->setEnabled(!Edit && SubjectsVT->currentItem());
    Delete->setEnabled(!Edit && !SubjectsVT->selectedItems().isEmpty());
    AddBtn->setEnabled(Add->isEnabled());
    RenameBtn->setEnabled(Rename->isEnabled());
    DeleteBtn->setEnabled(Delete->isEnabled());
}

void TManageSubjectsDialog::EndEdit() {
    if (!FEditor) return;
    // A local guarded copy: committing may destroy the editor, and closeEditor may then not be
    // emitted for it.
    QPointer<QWidget> Editor = FEditor;
    QAbstractItemDelegate* Delegate = SubjectsVT->itemDelegate();
    // The commit must come before the close: it writes the text to the row, which raises
    // itemChanged and updates FAllSubjects. Closing with NoHint then reaches EditorClosed as not
    // cancelled, so a new row is kept.
    emit Delegate->commitData(Editor);
    if (Editor) emit Delegate->closeEditor(Editor, QAbstractItemDelegate::NoHint);
}

void TManageSubjectsDialog::EditorClosed(bool Cancelled) {
    // Cleared first, as the widget may still be visible at this moment and UpdateActions would
    // then see an open edit and leave the actions disabled.
    FEditor = nullptr;
    QTreeWidgetItem* Row = SubjectsVT->currentItem();
    // Only a new row still has a negative index here; a cancelled rename of an existing row leaves
    // the row with its old text.
    if (Cancelled && Row && RowData(Row) < 0) {
        // A new row whose text was never accepted goes again.
        delete Row;
        if (QTreeWidgetItem* First = SubjectsVT->topLevelItem(0)) {
            SubjectsVT->setCurrentItem(First);
            SubjectsVT->clearSelection();
            First->setSelected(true);
        }
    }
    UpdateActions();
}

void TManageSubjectsDialog::AddExecute() {
    if (Editing()) return;
    auto* Row = new QTreeWidgetItem;
    Row->setFlags(Row->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    {
        // Without the blocker the check would send the row through SubjectsVTChecked, which with
        // three pinned rows would move it to index 3, and the -1 would be taken for an accepted
        // edit and add an empty text.
        const QSignalBlocker Quiet(SubjectsVT);
        SubjectsVT->insertTopLevelItem(0, Row);
        Row->setCheckState(0, Qt::Checked);
        Row->setData(SubjectColumn, Qt::UserRole, -1);
    }
    // Current and selected are separate states in extended selection; these three calls leave the
    // new row as the current and the only selected one.
    SubjectsVT->setCurrentItem(Row, SubjectColumn);
    SubjectsVT->clearSelection();
    Row->setSelected(true);
    SubjectsVT->editItem(Row, SubjectColumn);
    UpdateActions();
}

void TManageSubjectsDialog::RenameExecute() {
    QTreeWidgetItem* Row = SubjectsVT->currentItem();
    if (Editing() || !Row) return;
    SubjectsVT->clearSelection();
    Row->setSelected(true);
    SubjectsVT->editItem(Row, SubjectColumn);
    UpdateActions();
}

// Deletes the selected rows and selects the one that moves up into the first gap. With A B C D E
// and B and D selected, Before is A and C is selected afterwards. When the end of the list goes,
// the row before it is taken; an emptied list gets none.
void TManageSubjectsDialog::DeleteSelected() {
    const QList<QTreeWidgetItem*> Selected = SubjectsVT->selectedItems();
    if (Selected.isEmpty()) return;
    // The row count lies above every valid index, so the first qMin replaces it.
    int First = SubjectsVT->topLevelItemCount();
    for (QTreeWidgetItem* Row : Selected)
        First = qMin(First, SubjectsVT->indexOfTopLevelItem(Row));
    QTreeWidgetItem* Before = First > 0 ? SubjectsVT->topLevelItem(First - 1) : nullptr;
    // Before stays: it is not selected, as the first selected row follows it.
    for (QTreeWidgetItem* Row : Selected)
        delete Row;
    QTreeWidgetItem* Focus = nullptr;
    if (Before) {
        const int At = SubjectsVT->indexOfTopLevelItem(Before);
        Focus = SubjectsVT->topLevelItem(At + 1);
        if (!Focus) Focus = Before;
    } else {
        Focus = SubjectsVT->topLevelItem(0);
    }
    SubjectsVT->clearSelection();
    if (Focus) {
        SubjectsVT->setCurrentItem(Focus);
        SubjectsVT->clearSelection();
        Focus->setSelected(true);
    }
    SubjectsVT->setFocus();
    UpdateActions();
}

void TManageSubjectsDialog::DeleteExecute() {
    if (Editing()) EndEdit();
    DeleteSelected();
}

// Runs after the check state has changed and puts the row right behind the last other checked one.
// In P1 P2 R1 R2, checking R2 gives P1 P2 R2 R1 and unchecking P1 gives P2 P1 R1 R2.
void TManageSubjectsDialog::SubjectsVTChecked(QTreeWidgetItem* Row) {
    if (!Row) return;
    SubjectsVT->clearSelection();
    QTreeWidgetItem* LastChecked = nullptr;
    for (int I = 0; I < SubjectsVT->topLevelItemCount(); ++I) {
        QTreeWidgetItem* R = SubjectsVT->topLevelItem(I);
        if (R != Row && R->checkState(0) == Qt::Checked) LastChecked = R;
    }
    const bool Checked = Row->checkState(0) == Qt::Checked;
    // With no other checked row and this one just unchecked, the row stays where it is.
    if (LastChecked || Checked) {
        // Taking the row out and putting it back is no edit, so the change and selection handlers
        // stay quiet; the selection and the actions are set again afterwards.
        FMoving = true;
        const QSignalBlocker Quiet(SubjectsVT);
        SubjectsVT->takeTopLevelItem(SubjectsVT->indexOfTopLevelItem(Row));
        // The index is read after the row is taken out, as removing a row above LastChecked moves
        // that one up by one.
        const int At = LastChecked ? SubjectsVT->indexOfTopLevelItem(LastChecked) + 1 : 0;
        SubjectsVT->insertTopLevelItem(At, Row);
        FMoving = false;
    }
    SubjectsVT->setCurrentItem(Row);
    SubjectsVT->clearSelection();
    Row->setSelected(true);
    SubjectsVT->scrollToItem(Row);
    UpdateActions();
}

// Only switching the box on asks about the unpinned rows; answering No keeps them and leaves the
// box checked.
void TManageSubjectsDialog::DontSaveCBClick() {
    if (!DontSaveCB->isChecked()) return;
    QList<QTreeWidgetItem*> Unchecked;
    for (int I = 0; I < SubjectsVT->topLevelItemCount(); ++I)
        if (SubjectsVT->topLevelItem(I)->checkState(0) != Qt::Checked)
            Unchecked << SubjectsVT->topLevelItem(I);
    if (Unchecked.isEmpty()) return;
    if (ShowMessageBoxOwned(this, GetLangStr(6235), GetLangStr(6237), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // This closes the edit without cancelling it, so no row is deleted and the pointers collected
    // above stay valid.
    if (Editing()) EndEdit();
    SubjectsVT->clearSelection();
    for (QTreeWidgetItem* Row : Unchecked)
        Row->setSelected(true);
    DeleteSelected();
}

void TManageSubjectsDialog::OKBtnClick() {
    // Text still in the open editor is taken over before the rows are read.
    EndEdit();
    Settings::Mail::DontSaveSubjects = DontSaveCB->isChecked();
    QStringList Pinned, Recent;
    for (int I = 0; I < SubjectsVT->topLevelItemCount(); ++I) {
        QTreeWidgetItem* Row = SubjectsVT->topLevelItem(I);
        const QString Text = Row->text(SubjectColumn);
        // A new row left without a text is no subject.
        if (Text.isEmpty()) continue;
        (Row->checkState(0) == Qt::Checked ? Pinned : Recent) << Text;
    }
    Settings::Mail::MailPinnedSubject = Pinned;
    // The recent list keeps its first ten rows in the order shown, so of 13 the last three are
    // dropped; the pinned list has no limit.
    Settings::Mail::MailSubject = Recent.mid(0, 10);
    accept();
}

void TManageSubjectsDialog::keyPressEvent(QKeyEvent* Event) {
    const int Key = Event->key();
    // Handled here and not left to QDialog, whose own Enter looks for a default button.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape) {
        // In the cell editor these keys end the edit only.
        if (Editing() || (FEditor && QApplication::focusWidget() == FEditor)) {
            Event->accept();
            return;
        }
        if (Key == Qt::Key_Escape)
            reject();
        else
            DialogStep([&] { OKBtnClick(); });
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}
