// The details pane of the passwords window over an embedded database: the
// rows it builds for the focused entry, edits stored on the entry they were
// made on, the read-only password row, the one- and two-column arrangement,
// the splitter collapse and the entries whose edits are refused.
#include "modules/passwords/tests/PassFrmFixture.h"

#include "core/settings/ModuleLocks.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/passwords/PassDetails.h"
#include "modules/passwords/PassEditDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Drives the details pane through the passwords form: a test creates entries, opens the form,
// focuses a row, has the form display it at once, and then inspects the pane's widgets, its row
// keys and the id it is filled for. Saved values are checked through a newly loaded list, so a
// change that merely sits in memory does not pass. Edits are imitated by changing a widget and
// marking it modified. The module locks are globals that outlive a test, which is why the fixture
// resets them before the base class tears down.
class PassDetailsTest : public vexapasstest::PassFrmTest {
protected:
    void TearDown() override {
        LockedModules = 0;
        UnlockedModule = -1;
        PassFrmTest::TearDown();
    }
    // Dereferences both pointers unchecked, so the form has to be open first; the tests call Open
    // before their first use of it.
    TPassDetailsPane& Pane() const { return *Form->FDetails; }
    // Focuses the entry's row and shows it in the pane, as the focus timer does.
    void Show(const QString& title) {
        // The fatal assertion leaves this helper alone. The calling test runs on with whatever was
        // focused before, so its later checks may fail as well.
        const int row = RowOfTitle(title);
        ASSERT_GE(row, 0) << title.toStdString();
        FocusRow(row);
        Form->ShowPassEntry(false);
    }
    // Lets the posted arrangement run.
    void Arrange() {
        // The layouts pass the new sizes on first; the arrangement follows.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // An arrangement may still be posted or be waiting for the redraw timer, so both must have
        // ended. The limit of 5000 keeps a pane that does not settle from hanging the run.
        ASSERT_TRUE(WaitFor([&] { return !Pane().FPassNewPosted && !Pane().RedrawTimer->isActive(); }, 5000));
        QCoreApplication::processEvents();
    }
    // Finds a row by the field id in its dynamic property Tag. A widget without that property
    // reads as 0, which matches none of the ids used here; null means that the entry has no row
    // for the field.
    QWidget* RowOf(qint32 field) const {
        for (QWidget* row : Pane().Rows())
            if (row->property("Tag").toInt() == field) return row;
        return nullptr;
    }
    // 803 is the password field. Null means either that there is no such row or that the row has
    // no child named PassEdit.
    QLineEdit* PasswordEdit() const {
        QWidget* row = RowOf(803);
        return row ? row->findChild<QLineEdit*>(QStringLiteral("PassEdit")) : nullptr;
    }
    // Loads the entry anew, so the result is what the database holds and not what the pane's own
    // objects carry. An entry that cannot be loaded gives an empty string, the same as an empty
    // field.
    QString StoredField(qint64 id, qint32 field) {
        TPassEntryList list(*DB);
        list.Load(QString::number(id));
        return list.Count() == 1 ? list.Get(0)->GetFieldByID(field) : QString();
    }
};

TEST_F(PassDetailsTest, aTitleAloneShowsNoRowsAndOtherFieldsGetTheirOwn) {
    {
        // Built by hand, because the entries of NewEntry also carry the password s3cr3t and would
        // get further rows.
        TPassEntryList list(*DB);
        TPassEntry* e = list.AddNew();
        e->SetFieldByID(801, QStringLiteral("Only a title"));
        e->Store(false);
    }
    NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    Open(2);
    Show(QStringLiteral("Only a title"));
    EXPECT_EQ(Pane().FPassNewLblText, QStringLiteral("Only a title"));
    EXPECT_TRUE(Pane().PassNewAdditPan->isHidden()) << "one row is the title, shown in the header";
    EXPECT_EQ(Pane().FPassNewRowKeys.size(), 1);

    Show(QStringLiteral("Bank"));
    EXPECT_FALSE(Pane().PassNewAdditPan->isHidden());
    ASSERT_EQ(Pane().Rows().size(), 3);
    ASSERT_NE(PasswordEdit(), nullptr);
    // The expected mode follows the current setting, so the check holds whether passwords are
    // shown or masked.
    EXPECT_EQ(PasswordEdit()->echoMode(), Settings::Passwords::ShowPassword ? QLineEdit::Normal : QLineEdit::Password);
    EXPECT_EQ(PasswordEdit()->text(), QStringLiteral("s3cr3t"));
    ASSERT_NE(RowOf(802), nullptr);
    bool rich = false;
    // Looks at the row's direct children and tells the frame by its C++ type, not by an object
    // name.
    for (QObject* child : RowOf(802)->children()) rich = rich || dynamic_cast<TTagEditFrame*>(child);
    EXPECT_TRUE(rich) << "plain fields are rich-text frames";
    EXPECT_NE(RowOf(802)->findChild<QToolButton*>(QStringLiteral("CopyBtn")), nullptr);
    EXPECT_NE(RowOf(803)->findChild<QToolButton*>(QStringLiteral("PassGenBtn")), nullptr);
    // Index 2 is the third row, after the title and the user name. A key begins with the field id
    // and an e flag, which is e0 for this editable entry and e1 for a read-only one.
    EXPECT_TRUE(Pane().FPassNewRowKeys[2].startsWith(QStringLiteral("803:e0:")));
}

// Both entries have a title, a user name and a password, so their keys agree although the values
// differ. The same widget pointers before and after show that the rows were refilled and not built
// again.
TEST_F(PassDetailsTest, rowsAreReusedUpToTheFirstChangedKey) {
    NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    NewEntry(QStringLiteral("Mail"), QStringLiteral("bert"));
    Open(2);
    Show(QStringLiteral("Bank"));
    const QList<QWidget*> before = Pane().Rows();
    Show(QStringLiteral("Mail"));
    EXPECT_EQ(Pane().Rows(), before) << "equal keys keep their rows";
    EXPECT_EQ(PasswordEdit()->text(), QStringLiteral("s3cr3t"));
}

// Nothing commits the edit before the focus moves, so the pane has to store it before it refills
// the same widgets. Otherwise the text would be lost or end up on the Mail entry; the checks cover
// both entries and the refilled edit.
TEST_F(PassDetailsTest, anUnsavedEditIsStoredOnTheEntryItWasMadeOnWhenTheFocusMoves) {
    const qint64 bank = NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    const qint64 mail = NewEntry(QStringLiteral("Mail"), QStringLiteral("bert"));
    Open(2);
    Show(QStringLiteral("Bank"));
    QLineEdit* edit = PasswordEdit();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("changed-on-bank"));
    // setText clears the modified flag of a line edit, so it is set by hand to make the text count
    // as typed.
    edit->setModified(true);
    Show(QStringLiteral("Mail"));
    EXPECT_EQ(StoredField(bank, 803), QStringLiteral("changed-on-bank"));
    EXPECT_EQ(StoredField(mail, 803), QStringLiteral("s3cr3t"));
    EXPECT_EQ(PasswordEdit()->text(), QStringLiteral("s3cr3t"));
    EXPECT_EQ(Pane().FPassNewFilledID, mail);
}

TEST_F(PassDetailsTest, theNotesAreStoredWhenTheEntryChanges) {
    const qint64 bank = NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    NewEntry(QStringLiteral("Mail"));
    Open(2);
    Show(QStringLiteral("Bank"));
    QTextEdit* notes = Pane().PassNewNotesTEF->RichViewEdit();
    notes->setPlainText(QStringLiteral("call the bank"));
    notes->document()->setModified(true);
    Show(QStringLiteral("Mail"));
    // StoredField is of no use here, as the notes are read with GetNotesHTML and not by a field
    // id. The markup surrounds the text, hence contains and not an exact comparison.
    TPassEntryList list(*DB);
    list.Load(QString::number(bank));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Get(0)->GetNotesHTML().contains(QStringLiteral("call the bank")));
    EXPECT_FALSE(notes->toPlainText().contains(QStringLiteral("call the bank")));
}

// The editor stores through a list of its own; the window hears of it by its
// refresh and changes that entry's row alone.
TEST_F(PassDetailsTest, anEditInTheEditorChangesItsRowAndThePaneWithoutAResetKeepingSelectionAndScroll) {
    // Forty entries make the list longer than its view, which the later assertion of a scroll
    // position above 0 needs. Padding to two digits, as in Entry 07, makes the order by text agree
    // with the order by number.
    std::vector<qint64> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(NewEntry(QStringLiteral("Entry %1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("anna")));
    const qint64 edited = ids[20];
    Open(40);
    const int row = RowOfTitle(QStringLiteral("Entry 20"));
    ASSERT_GE(row, 0);
    FocusRow(row);
    Form->PassEntriesVT->scrollTo(Model().index(row, 0), QAbstractItemView::PositionAtTop);
    Form->ShowPassEntry(false);
    ASSERT_EQ(Pane().FPassNewFilledID, edited);
    const int scrolled = Form->PassEntriesVT->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // The spies are attached after the form is filled and scrolled, so those earlier steps are not
    // counted. A reset, a layout change or a removal could cost the view its selection or scroll
    // position.
    QSignalSpy resets(&Model(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy layouts(&Model(), &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy removed(&Model(), &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy changed(&Model(), &QAbstractItemModel::dataChanged);
    // A running total, so it is compared with its value at this point and not with 0.
    const int fills = Model().FillsTotal;
    // A later stamp than the entry had.
    TDateTime::SetClockForTesting(TDateTime::Now() + TDateTime(1.0 / 24));
    {
        // The editor may free itself when it closes. The QPointer is then null, and deleting null
        // does nothing.
        QPointer<TPassEditDialog> editor = new TPassEditDialog;
        editor->FidPassEntry = edited;
        editor->FormShow();
        editor->show();
        int userRow = -1;
        for (int r = 0; r < editor->PersonalSG->rowCount(); ++r)
            if (editor->FieldOfRow(r) == 802) userRow = r;
        ASSERT_GE(userRow, 0);
        editor->SetCellValue(editor->FTitleRow, QStringLiteral("Entry 20 renamed"));
        editor->SetCellValue(userRow, QStringLiteral("carl"));
        editor->OKBtn->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(!editor || !editor->isVisible());
        delete editor.data();
    }
    // Confirms the store before the refresh starts; otherwise a failed store would show up as
    // nothing but a timeout below.
    ASSERT_EQ(StoredField(edited, 802), QStringLiteral("carl"));
    // The window's refresh, as the change's notice starts it.
    TPassEntryList& entries = Form->FPassView->Entries();
    ModuleRefresh::StartRefreshThread(entries, Form.get());
    // Waits for the list's entry and for the pane's header, so the checks below do not run between
    // the two updates. FindItem may give null, hence the test before the cast.
    ASSERT_TRUE(WaitFor([&] {
        TVexaItem* listed = entries.FindItem(edited);
        return listed && static_cast<TPassEntry*>(listed)->GetFieldByID(802) == u"carl" &&
               Pane().FPassNewLblText == u"Entry 20 renamed";
    })) << Pane().FPassNewLblText.toStdString() << " | " << Titles().join(u',').toStdString();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(Model().FillsTotal, fills);
    EXPECT_EQ(RowOfTitle(QStringLiteral("Entry 20 renamed")), row);
    bool told = false;
    // The signal's first two arguments are the top left and bottom right index. A range that
    // encloses the row counts: for row 20, rows 18 to 22 would do.
    for (const QList<QVariant>& signal : changed)
        told = told || (signal.at(0).value<QModelIndex>().row() <= row && signal.at(1).value<QModelIndex>().row() >= row);
    EXPECT_TRUE(told);
    EXPECT_EQ(Form->PassEntriesVT->currentIndex().row(), row);
    EXPECT_EQ(Form->GetPassSelection(false), QString::number(edited));
    EXPECT_EQ(Form->PassEntriesVT->verticalScrollBar()->value(), scrolled);
    // The pane shows the stored user name.
    QWidget* user = RowOf(802);
    ASSERT_NE(user, nullptr);
    QStringList texts;
    for (QWidget* child : user->findChildren<QWidget*>())
        if (auto* frame = dynamic_cast<TTagEditFrame*>(child)) texts << frame->RichViewEdit()->toPlainText();
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("carl"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(Pane().FPassNewFilledID, edited);
}

TEST_F(PassDetailsTest, aReadOnlyEntryHasNoGeneratorAndRefusesItsEdits) {
    const qint64 bank = NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    {
        // The flag is stored before the form opens, so the pane meets the entry as read-only from
        // the start.
        TPassEntryList list(*DB);
        list.Load(QString::number(bank));
        list.Get(0)->SetStatusReadOnly(true);
        list.Get(0)->Store(false);
    }
    Open(1);
    Show(QStringLiteral("Bank"));
    QWidget* row = RowOf(803);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QToolButton*>(QStringLiteral("PassGenBtn")), nullptr);
    EXPECT_NE(row->findChild<QToolButton*>(QStringLiteral("MaskBtn")), nullptr);
    EXPECT_EQ(row->layout()->contentsMargins().right(), 0) << "the mask button has no right margin";
    EXPECT_TRUE(PasswordEdit()->isReadOnly());
    EXPECT_TRUE(Pane().FPassNewRowKeys.last().startsWith(QStringLiteral("803:e1:")));
    EXPECT_EQ(Pane().GetFilledPassEntry(), nullptr);
    // Read-only stops a user's typing but not setText. The commit therefore gets a modified text
    // and has to refuse it because of the entry, not because of the widget.
    PasswordEdit()->setText(QStringLiteral("typed anyway"));
    PasswordEdit()->setModified(true);
    Pane().CommitPassNewEdit(PasswordEdit());
    EXPECT_EQ(StoredField(bank, 803), QStringLiteral("s3cr3t"));
}

TEST_F(PassDetailsTest, editsOfAHiddenPrivateOrLockedEntryAreNotStored) {
    NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"), QString(), isPrivate);
    Open(1);
    Show(QStringLiteral("Bank"));
    // The starting point: without an entry here the null results below would prove nothing. The
    // entry is not shown again in between, so GetFilledPassEntry has to judge the globals at each
    // call.
    ASSERT_NE(Pane().GetFilledPassEntry(), nullptr);
    HidePrivateInModule[miPasswords] = true;
    EXPECT_EQ(Pane().GetFilledPassEntry(), nullptr) << "private while the module hides private entries";
    HidePrivateInModule[miPasswords] = false;
    // A module's lock is the bit at its number, so number 3 would give 8. The private flag was
    // cleared first, which leaves the lock as the reason for the null below.
    LockedModules = 1u << miPasswords;
    UnlockedModule = -1;
    EXPECT_EQ(Pane().GetFilledPassEntry(), nullptr) << "the module is locked";
    UnlockedModule = miPasswords;
    EXPECT_NE(Pane().GetFilledPassEntry(), nullptr) << "the module the user unlocked";
}

TEST_F(PassDetailsTest, aWidePaneMovesTheNotesToASecondColumnAndANarrowOneBack) {
    const qint64 bank = NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    NewGroup(QStringLiteral("Money"), {bank});
    Settings::Passwords::VerticalSplit = false;
    Open(1);
    Form->FPassView->Entries().LoadGroupNames();
    Form->resize(1200, 800);
    Show(QStringLiteral("Bank"));
    Arrange();
    // Checks the premise first: if 1200 pixels did not make the pane wide enough, the column
    // checks would fail for the wrong reason.
    ASSERT_GT(Pane().PassNewSB->width(), TPassDetailsPane::WideLimit());
    EXPECT_TRUE(Pane().FPassNewWide);
    EXPECT_FALSE(Pane().PassNewCol2Pan->isHidden());
    // The panels change columns by changing their parent, so parentWidget tells where each one
    // stands.
    EXPECT_EQ(Pane().PassNewNotesPan->parentWidget(), Pane().PassNewCol2Pan);
    EXPECT_EQ(Pane().PassNewAdditPan->parentWidget(), Pane().PassNewCol1Pan);
    EXPECT_FALSE(Pane().PassNewMembPan->isHidden()) << "the entry belongs to a group";

    Form->resize(600, 800);
    Arrange();
    // A width equal to the limit still counts as narrow; two columns need more than that.
    ASSERT_LE(Pane().PassNewSB->width(), TPassDetailsPane::WideLimit());
    EXPECT_FALSE(Pane().FPassNewWide);
    EXPECT_TRUE(Pane().PassNewCol2Pan->isHidden());
    EXPECT_EQ(Pane().PassNewNotesPan->parentWidget(), Pane().PassNewCol1Pan);
    EXPECT_EQ(Pane().PassNewMembPan->parentWidget(), Pane().PassNewCol1Pan);
    // Stacked in order: the rows, the groups, the notes.
    EXPECT_LT(Pane().PassNewAdditPan->y(), Pane().PassNewMembPan->y());
    // y counts from the parent's top. The comparison makes sense because both panels were just
    // found in the first column.
    EXPECT_LT(Pane().PassNewMembPan->y(), Pane().PassNewNotesPan->y());
}

TEST_F(PassDetailsTest, draggingTheSplitterBelowSixtyPixelsCollapsesThePane) {
    NewEntry(QStringLiteral("Bank"), QStringLiteral("anna"));
    Open(1);
    Show(QStringLiteral("Bank"));
    ASSERT_FALSE(Pane().PassEntryEditPC->isHidden());
    QSplitter* splitter = Form->Splitter1;
    // The preview may be the first or the second of the splitter's two widgets, so 1 - pane is the
    // index of the other: 1 gives 0 and 0 gives 1.
    const int pane = splitter->indexOf(Form->PreviewPnl);
    QList<int> sizes = splitter->sizes();
    const int total = sizes[0] + sizes[1];
    sizes[pane] = 40;
    sizes[1 - pane] = total - 40;
    splitter->setSizes(sizes);
    // setSizes does not emit splitterMoved, so the handler is called directly.
    Pane().Splitter1Moved();
    EXPECT_LE(splitter->sizes()[pane], 1);
    EXPECT_TRUE(Pane().PassEntryEditPC->isHidden());
    // With 40 and 200 pixels the test takes one width on either side of the limit; the limit of 60
    // itself is not tried.
    sizes[pane] = 200;
    sizes[1 - pane] = total - 200;
    splitter->setSizes(sizes);
    Pane().Splitter1Moved();
    EXPECT_FALSE(Pane().PassEntryEditPC->isHidden());
}

} // namespace
