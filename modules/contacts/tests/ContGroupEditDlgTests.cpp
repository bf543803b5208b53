// The contact group editor: a new group's parent, position and access,
// storing, Save and new, closing, restore, the lock, the fields grid with its
// keys, toggles, links and field buttons, and the member frame.
#include "modules/contacts/tests/ContGroupEditFixture.h"

#include "core/utils/Clipboard.h"
#include "ui/shell/ShellServices.h"

#include <QClipboard>
#include <QMouseEvent>
#include <QTest>

namespace {

// Drives the contact group editor through its real widgets against a test database. A test makes
// groups with the fixture's helpers, opens the editor, types and clicks, then stores and reads the
// group again by its id, so what is checked is what reached the database. The helpers added here
// find open editors and send mouse events to a grid. Field definitions and members follow the same
// path as the name: edits stay in the window until the store. Questions and errors are collected
// in the fixture's lists, with NextAnswer as the reply.
class ContGroupEditDlgTest : public ContGroupEditTest {
protected:
    // The reset comes after the base set-up, so that nothing the base installs in this hook
    // survives into a test.
    void SetUp() override {
        ContGroupEditTest::SetUp();
        // The real group editor answers, not the contact editor's stand-in.
        ContEditServices().EditContactGroup = nullptr;
    }
    // Hidden editors are left out, because a closed window can still be in Qt's list until it is
    // destroyed. That lets tests wait for this list to become empty after a close.
    QList<TContGroupEditDialog*> Windows() const {
        QList<TContGroupEditDialog*> list;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<TContGroupEditDialog*>(w); d && d->isVisible()) list << d;
        return list;
    }
    // Takes a position in viewport coordinates and delivers the events with sendEvent, so their
    // effect is in place when the call returns. With Double set, only the double-click event and a
    // release are sent, without the press and release that come first when a user double-clicks.
    void Click(QWidget* Viewport, const QPoint& At, bool Double = false) {
        QMouseEvent press(QEvent::MouseButtonPress, At, Viewport->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // The last button argument is the state after the event: on a release the left button is
        // no longer held, hence NoButton here and LeftButton in the other two events.
        QMouseEvent release(QEvent::MouseButtonRelease, At, Viewport->mapToGlobal(At), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QMouseEvent twice(QEvent::MouseButtonDblClick, At, Viewport->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Viewport, Double ? &twice : &press);
        QApplication::sendEvent(Viewport, &release);
    }
};

} // namespace

// ---- a new group ---------------------------------------------------------------------------------

TEST_F(ContGroupEditDlgTest, aNewGroupTakesItsParentTheNextTopLevelIndexAndIsStoredOnceNamed) {
    const qint64 first = MakeGroup(QStringLiteral("A"), 0, {}, 4);
    // The fourth argument is the position. The top level now holds 4 and 7, and the child made
    // next has 20, which would show up as 21 if children were counted.
    MakeGroup(QStringLiteral("B"), 0, {}, 7);
    // A child's position is not among the top-level ones.
    MakeGroup(QStringLiteral("Deep"), first, {}, 20);
    // An id of 0 asks for a new group; the second argument is its parent.
    TContGroupEditDialog* d = OpenGroup(0, first);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("New group"));
    ASSERT_EQ(d->PersonalSG->FieldID(0), 80) << "the name is the first row";
    EXPECT_EQ(d->PersonalSG->Cell(0, 0), QStringLiteral("Group name"));
    for (int r = 0; r < d->PersonalSG->rowCount(); ++r) EXPECT_NE(d->PersonalSG->FieldID(r), 99) << "no notes row";
    EXPECT_FALSE(d->OKBtn->isEnabled());
    EXPECT_FALSE(d->SaveAndNewBtn->isEnabled());
    TypeName(QStringLiteral("W"));
    EXPECT_TRUE(d->OKBtn->isEnabled()) << "the first character enables OK";
    EXPECT_TRUE(d->SaveAndNewBtn->isEnabled());
    TypeName(QStringLiteral("Work"));
    d->NotesMem->SetText(QStringLiteral("Plans"));
    // A new group has its id before it is stored. It is noted here, while the editor is open, to
    // find the row afterwards.
    const qint64 id = d->FidContact;
    StoreGroupEditor();
    TContactGroup* g = ReadGroup(id);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Subject(), QStringLiteral("Work")) << "the name is the subject";
    EXPECT_EQ(g->idParent(), first);
    // B's 7 plus 1 gives 8. The top level decides the number even though the new group itself lies
    // under A.
    EXPECT_EQ(g->Index(), 8);
    EXPECT_EQ(TagTextToPlain(g->GetNotesHTML()), QStringLiteral("Plans"));
    EXPECT_EQ(Expanded(first), 1) << "the parent shows expanded";
}

// Covers both sources of the access: a private parent passes its status on, already visible in the
// editor before the store, while a group without a parent starts public and carries the account it
// was opened with.
TEST_F(ContGroupEditDlgTest, aGroupUnderAPrivateParentIsPrivateAndATopLevelOneKeepsTheAccount) {
    const qint64 parent = MakeGroup(QStringLiteral("Mine"));
    {
        // The parent's status has to be in the database before the editor opens, since the new
        // group takes it over at opening.
        TContactGroup* p = ReadGroup(parent);
        p->SetStatus(isPrivate);
        p->Store(false);
    }
    {
        TContGroupEditDialog* d = OpenGroup(0, parent);
        EXPECT_EQ(d->FContact->GetStatus(), isPrivate);
        TypeName(QStringLiteral("Inner"));
        const qint64 inner = d->FidContact;
        StoreGroupEditor();
        EXPECT_EQ(ReadGroup(inner)->GetStatus(), isPrivate);
    }

    Exec(QStringLiteral("insert into Accounts (idAccount, Name, LastChanged) values (7, 'Club', current_timestamp)"));
    // No parent this time; the third argument is the account, matching the row inserted above.
    TContGroupEditDialog* d = OpenGroup(0, 0, 7);
    TypeName(QStringLiteral("Top"));
    const qint64 top = d->FidContact;
    StoreGroupEditor();
    TContactGroup* g = ReadGroup(top);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->idParent(), 0);
    EXPECT_EQ(g->idAccount(), 7);
    EXPECT_EQ(g->GetStatus(), isPublic);
}

// ---- opening, closing, Save and new ------------------------------------------------------------

TEST_F(ContGroupEditDlgTest, oneWindowPerGroupAndSaveAndNewOpensAnotherUnderTheSameParent) {
    // A parent without a row of this user's own order.
    const qint64 parent = MakeGroup(QStringLiteral("Parent"));
    ASSERT_EQ(Expanded(parent), -1);
    const qint64 stored = MakeGroup(QStringLiteral("Stored"));
    ResetShellStateForTesting();
    auto main = std::make_unique<TMainForm>();
    SetMainDatabase(Main.get());
    EditContactGroup(stored, 0, 0, nullptr, false);
    ASSERT_EQ(Windows().size(), 1);
    // Minimizing gives the second call something to undo. Qt still counts a minimized window as
    // visible, so Windows() goes on finding it, and a count of 1 proves that no second editor was
    // made.
    Windows()[0]->showMinimized();
    EditContactGroup(stored, 0, 0, nullptr, false);
    ASSERT_EQ(Windows().size(), 1) << "an open group's window comes forward";
    EXPECT_FALSE(Windows()[0]->isMinimized());
    Windows()[0]->CancelBtn->click();
    ASSERT_TRUE(ProcessUntil([&] { return Windows().isEmpty(); }));

    // The contacts module is the active one: it selects the stored group.
    auto contacts = std::make_unique<TContactsForm>();
    main->FViewMode = 4;
    // The main form gets a plain pointer while the unique_ptr keeps ownership, so this must be
    // cleared again before the contacts form is destroyed.
    main->FActiveForm = contacts.get();
    EditContactGroup(0, parent, 0, nullptr, false);
    ASSERT_EQ(Windows().size(), 1);
    TContGroupEditDialog* first = Windows()[0];
    // Noted now because the first window goes away with Save and new, and its id is needed to
    // recognise the next one.
    const qint64 firstID = first->FidContact;
    TypeName(QStringLiteral("One"), first);
    first->SaveAndNewBtn->click();
    // The count alone would not do: it is already 1 while the old window is open. Only a different
    // id shows that the new editor has taken its place.
    ASSERT_TRUE(ProcessUntil([&] { return Windows().size() == 1 && Windows()[0]->FidContact != firstID; }));
    TContGroupEditDialog* next = Windows()[0];
    EXPECT_EQ(next->FidGroup, parent);
    EXPECT_FALSE(next->FDeleted);
    // Cell takes the column first and then the row, so this is the value in the name's row.
    // setCurrentCell takes them the other way round.
    EXPECT_EQ(next->PersonalSG->Cell(1, 0), QString()) << "an empty editor";
    EXPECT_EQ(ReadGroup(firstID)->idParent(), parent);
    EXPECT_EQ(contacts->FGrSelectedID, QStringList{QString::number(firstID)});
    // The value went from -1, no row, to 1, so storing a child has to create the parent's row and
    // not merely update one.
    EXPECT_EQ(Expanded(parent), 1) << "the parent shows expanded";
    next->CancelBtn->click();
    ASSERT_TRUE(ProcessUntil([&] { return Windows().isEmpty(); }));

    // The modal form offers no Save and new; Cancel answers false.
    bool offered = true;
    // Must be queued before the modal call, which does not return until the editor closes. The
    // timer fires inside that call's own event loop and presses Cancel there.
    QTimer::singleShot(0, [&] {
        for (TContGroupEditDialog* d : Windows()) {
            offered = d->SaveAndNewBtn->isEnabled() || d->FSaveAndNewEnabled;
            d->CancelBtn->click();
        }
    });
    EXPECT_FALSE(EditContactGroupModal(*Main, stored, false, false));
    EXPECT_FALSE(offered);
    // The order matters: the main form lets go of the contacts form first, then the contacts form
    // is destroyed, then the main form.
    main->FActiveForm = nullptr;
    contacts.reset();
    main.reset();
    SetMainDatabase(Main.get());
}

// The Cancel button and closing the window are separate paths. The button drops the edit without a
// question, while Escape and close() ask when something has changed and follow the answer.
TEST_F(ContGroupEditDlgTest, cancelDiscardsSilentlyAndEscapeAsksAfterAChange) {
    const qint64 id = MakeGroup(QStringLiteral("Old"));
    TContGroupEditDialog* d = ShownGroup(id);
    TypeName(QStringLiteral("New"));
    d->CancelBtn->click();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(ReadGroup(id)->Subject(), QStringLiteral("Old"));

    // A second window, as the first was closed by Cancel. It types a different name, so the final
    // check cannot be met by the edit that was dropped.
    d = ShownGroup(id);
    TypeName(QStringLiteral("Newer"));
    NextAnswer = IDCANCEL;
    QTest::keyClick(d, Qt::Key_Escape);
    ASSERT_EQ(Messages, QStringList{QStringLiteral("Save changes?")});
    EXPECT_TRUE(d->isVisible()) << "Cancel keeps the window";
    NextAnswer = IDYES;
    d->close();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(ReadGroup(id)->Subject(), QStringLiteral("Newer")) << "Yes stores";
}

// Parent and child are both put in the trash and only the child is restored. Its stored parent is
// then not a live group, so it has to come back at the top level.
TEST_F(ContGroupEditDlgTest, aTrashedGroupIsRestoredWithoutAParentThatIsNotLive) {
    const qint64 parent = MakeGroup(QStringLiteral("Parent"));
    const qint64 child = MakeGroup(QStringLiteral("Child"), parent);
    {
        TContactList groups(*DB, true);
        groups.Load(QStringLiteral("%1,%2").arg(parent).arg(child));
        // DeleteItems takes the ids as one comma-separated text; ids 5 and 6 would be passed as
        // "5,6".
        groups.DeleteItems(QStringLiteral("%1,%2").arg(parent).arg(child), true, false);
    }
    TContGroupEditDialog* d = OpenGroup(child, 0, 0, true);
    // Setting the texts again must keep the button's wording for a trashed group.
    d->LanguageChanged();
    EXPECT_EQ(d->DeleteBtn->text(), QStringLiteral("Restore"));
    ASSERT_TRUE(d->DeleteBtn->isEnabled());
    d->DeleteBtn->click();
    TContactGroup* g = ReadGroup(child);
    ASSERT_NE(g, nullptr) << "live again";
    EXPECT_EQ(g->idParent(), 0);
    // ReadGroup gives null for a group in the trash, so this shows that restoring the child did
    // not bring the parent back with it.
    EXPECT_EQ(ReadGroup(parent), nullptr);
}

TEST_F(ContGroupEditDlgTest, aLocalReadOnlyGroupLocksTheEditorAndTheBoxStopsTheGridsEditing) {
    ContEditServices().FieldDialog = [](QWidget*, TBaseFieldList&, int&, int) { return false; };
    ContEditServices().FieldsDialog = [](QWidget*, TBaseFieldList&) { return false; };
    const qint64 id = MakeGroup(QStringLiteral("Fixed"));
    TContGroupEditDialog* d = ShownGroup(id);
    // The state before the lock. Without these two checks, the disabled buttons below could have
    // been disabled from the start.
    EXPECT_TRUE(d->AddField->isEnabled());
    EXPECT_TRUE(d->DeleteBtn->isEnabled());
    // One click has two effects: the tick counts as a change, and it locks the rest of the editor
    // at once, before anything is stored.
    d->ReadOnlyCB->click();
    EXPECT_TRUE(d->FModified);
    EXPECT_TRUE(d->IsLocked());
    EXPECT_FALSE(d->DeleteBtn->isEnabled());
    EXPECT_FALSE(d->StatusCB->isEnabled());
    EXPECT_TRUE(d->NotesMem->RichViewEdit()->isReadOnly());
    EXPECT_TRUE(d->GroupMembFrame1->FReadOnly);
    EXPECT_FALSE(d->AddField->isEnabled());
    EXPECT_FALSE(d->EditField->isEnabled());
    EXPECT_FALSE(d->FieldsBtnPan->isVisible());
    TTagEditFrame* rich = RowEditor(0);
    ASSERT_NE(rich, nullptr);
    EXPECT_TRUE(rich->RichViewEdit()->isReadOnly());
    // A locked editor must still store, because the tick itself is the change to be written.
    StoreGroupEditor();
    EXPECT_TRUE(ReadGroup(id)->GetStatusReadOnly());
}

// ---- the fields grid ---------------------------------------------------------------------------

TEST_F(ContGroupEditDlgTest, enterTabAndShiftTabStopAtTheEndsOfTheGrid) {
    AddGroupField(QStringLiteral("Active"), ftCheckBox);
    const qint64 id = MakeGroup(QStringLiteral("Keys"));
    TContGroupEditDialog* d = ShownGroup(id);
    d->activateWindow();
    // The checks below read the application's focus widget, which Qt only tracks inside the active
    // window.
    QApplication::setActiveWindow(d);
    TContGrid* grid = d->PersonalSG;
    const int last = grid->rowCount() - 1;
    // The checks on the last row rely on the added field being there, and its check box is how the
    // row is recognised.
    ASSERT_EQ(qobject_cast<QCheckBox*>(grid->Object(last)) != nullptr, true) << "the new field comes last";
    grid->setCurrentCell(last, 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), last) << "Enter on the last row stays";
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d->NotesMem->RichViewEdit());
    grid->setCurrentCell(0, 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), d->ReadOnlyCB);
    // In the name's editor Enter moves on; Up on the first row gives the grid the focus.
    grid->setCurrentCell(0, 1);
    TTagEditFrame* rich = RowEditor(0);
    ASSERT_NE(rich, nullptr);
    QTest::keyClick(rich->RichViewEdit(), Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 1);
    grid->setCurrentCell(0, 1);
    // The editor is looked up again instead of using the earlier pointer, because leaving row 0
    // and returning may have replaced it.
    QTest::keyClick(RowEditor(0)->RichViewEdit(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    // Shift+Tab in the notes goes back to the last row.
    d->NotesMem->RichViewEdit()->setFocus();
    QTest::keyClick(d->NotesMem->RichViewEdit(), Qt::Key_Backtab);
    EXPECT_EQ(grid->currentRow(), last);
}

// The yes/no row goes through unset (Never), Space (Sure), click (Never), Space (Sure), so both
// kinds of input are shown to toggle it and Sure is what gets stored.
TEST_F(ContGroupEditDlgTest, yesNoAndCheckBoxRowsToggleAndAreStored) {
    const qint32 yesNo = AddGroupField(QStringLiteral("Member"), ftYesNo, {QStringLiteral("Sure"), QStringLiteral("Never")});
    const qint32 flag = AddGroupField(QStringLiteral("Active"), ftCheckBox);
    const qint64 id = MakeGroup(QStringLiteral("Toggles"));
    TContGroupEditDialog* d = ShownGroup(id);
    TContGrid* grid = d->PersonalSG;
    // Rows are looked up by field id, since a field's place in the grid depends on the order of
    // the definitions. A field that is not in the grid gives -1.
    const int yesRow = GroupRowOf(yesNo), flagRow = GroupRowOf(flag);
    ASSERT_GE(yesRow, 0);
    ASSERT_GE(flagRow, 0);
    EXPECT_EQ(grid->Cell(1, yesRow), QStringLiteral("Never")) << "unset shows the second value";
    grid->setCurrentCell(yesRow, 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->Cell(1, yesRow), QStringLiteral("Sure"));
    // A click on the current value switches back and forth.
    Click(grid->viewport(), grid->visualRect(grid->model()->index(yesRow, 1)).center());
    EXPECT_EQ(grid->Cell(1, yesRow), QStringLiteral("Never"));
    QTest::keyClick(grid, Qt::Key_Space);
    auto* box = qobject_cast<QCheckBox*>(grid->Object(flagRow));
    ASSERT_NE(box, nullptr);
    grid->setCurrentCell(flagRow, 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(d->FModified);
    StoreGroupEditor();
    TContactGroup* g = ReadGroup(id);
    EXPECT_EQ(g->GetFieldByID(yesNo), QStringLiteral("Sure"));
    EXPECT_EQ(g->GetFieldByIDHTML(flag), QStringLiteral("Yes")) << "item 0 of text 27";

    // Unchecked is stored empty; the box checked locks the toggles.
    d = ShownGroup(id);
    // The grid belongs to the window, so the pointer from the first editor must not be used with
    // the new one.
    grid = d->PersonalSG;
    grid->setCurrentCell(GroupRowOf(flag), 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
    d->ReadOnlyCB->click();
    grid->setCurrentCell(GroupRowOf(yesNo), 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->Cell(1, GroupRowOf(yesNo)), QStringLiteral("Sure")) << "no toggling while read-only";
    // The tick is taken off before storing, so the group is not stored as read-only.
    d->ReadOnlyCB->click();
    StoreGroupEditor();
    EXPECT_EQ(ReadGroup(id)->GetFieldByIDHTML(flag), QString());
}

TEST_F(ContGroupEditDlgTest, deletingAFieldAsksOnlyWhenAGroupUsesItAndTheNameRowMovesButStays) {
    const qint32 unused = AddGroupField(QStringLiteral("Spare"), ftText);
    const qint32 used = AddGroupField(QStringLiteral("Motto"), ftText);
    {
        // The value sits in another group than the one opened below, so the question depends on
        // the use in any group and not just in the edited one.
        const qint64 other = MakeGroup(QStringLiteral("Other"));
        TContactGroup* g = ReadGroup(other);
        g->SetFieldByID(used, QStringLiteral("Onward"));
        g->Store(false);
    }
    const qint64 id = MakeGroup(QStringLiteral("Fields"));
    TContGroupEditDialog* d = ShownGroup(id);
    TContGrid* grid = d->PersonalSG;
    // Row 0 holds the name. It can move down but not up, being at the top, and it can never be
    // deleted.
    grid->setCurrentCell(0, 1);
    EXPECT_FALSE(d->DelFieldBtn->isEnabled()) << "the name cannot go";
    EXPECT_TRUE(d->MoveDownBtn->isEnabled());
    EXPECT_FALSE(d->MoveUpBtn->isEnabled());
    d->MoveDownBtn->click();
    EXPECT_EQ(grid->FieldID(1), 80);
    EXPECT_EQ(grid->currentRow(), 1) << "the moved row stays current";
    EXPECT_TRUE(d->FFieldsChanged);

    grid->setCurrentCell(GroupRowOf(unused), 1);
    // Counted before the deletion; the row goes at once, while the definition is only deleted at
    // the store.
    const int rows = grid->rowCount();
    d->DelFieldBtn->click();
    EXPECT_TRUE(Messages.isEmpty()) << "a field no group uses goes silently";
    EXPECT_EQ(grid->rowCount(), rows - 1);
    EXPECT_EQ(GroupRowOf(unused), -1);

    grid->setCurrentCell(GroupRowOf(used), 1);
    NextAnswer = IDNO;
    d->DelFieldBtn->click();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Values delete?")});
    EXPECT_GE(GroupRowOf(used), 0) << "No keeps it";
    TypeName(QStringLiteral("Fields"));
    StoreGroupEditor();
    // A fresh list loaded from the database, so the checks see the stored definitions and not the
    // editor's working copy.
    TContactFieldList fresh(*DB, true);
    EXPECT_EQ(fresh.IndexOfField(unused, false), -1) << "a custom field is deleted at OK";
    EXPECT_GE(fresh.IndexOfField(used, true), 0);
    // The move is stored as well: the name, field 80, now comes after the first field in the list.
    EXPECT_GT(fresh.IndexOfField(80, true), fresh.IndexOfField(fresh.Get(0)->idField(), true));
}

TEST_F(ContGroupEditDlgTest, aWebAddressOpensOnClickAndDoubleClickAndACaptionDoubleClickCopies) {
    const qint64 id = MakeGroup(QStringLiteral("Links"));
    {
        TContactGroup* g = ReadGroup(id);
        g->SetFieldByID(84, QStringLiteral("https://example.org/club"));
        g->Store(false);
    }
    TContGroupEditDialog* d = ShownGroup(id);
    TContGrid* grid = d->PersonalSG;
    const int row = GroupRowOf(84);
    ASSERT_GE(row, 0);
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    // A point 16 pixels from the left edge is used because the middle of a wide cell may lie
    // beyond the end of a short address.
    const QPoint onText(cell.left() + 16, cell.center().y());
    Click(grid->viewport(), onText);
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0], QStringLiteral("https://example.org/club"));
    Click(grid->viewport(), onText, true);
    // The count goes from 1 to 3, as the double-click event and the release that Click sends after
    // it account for two openings.
    EXPECT_EQ(Opened.size(), 3) << "the double click opens it once more";
    const QRect caption = grid->visualRect(grid->model()->index(row, 0));
    // The caption cell is clicked, but the clipboard receives the field's value and not the
    // caption.
    Click(grid->viewport(), caption.center(), true);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://example.org/club"));
}

TEST_F(ContGroupEditDlgTest, aFailingDefinitionStoreRollsBackAndKeepsTheWindowOpen) {
    const qint32 spare = AddGroupField(QStringLiteral("Spare"), ftText);
    const qint64 id = MakeGroup(QStringLiteral("Safe"));
    TContGroupEditDialog* d = ShownGroup(id);
    d->PersonalSG->setCurrentCell(GroupRowOf(spare), 1);
    d->DelFieldBtn->click();
    // Throws once the field definitions have been written, so the store fails halfway, with the
    // deletion of the spare field done but not yet final.
    ContEditServices().AfterFieldsWritten = [] { throw EVexaError(QStringLiteral("refused")); };
    TypeName(QStringLiteral("Renamed"));
    StoreGroupEditor(true);
    EXPECT_EQ(Errors, QStringList{QStringLiteral("refused")});
    EXPECT_TRUE(d->isVisible());
    // The flag must survive the failure; it tells the next OK that the definitions still have to
    // be written.
    EXPECT_TRUE(d->FFieldsChanged);
    // The field is still in the database, so the deletion was rolled back together with the rest,
    // and the group's name below is the old one too.
    EXPECT_GE(TContactFieldList(*DB, true).IndexOfField(spare, false), 0);
    EXPECT_EQ(ReadGroup(id)->Subject(), QStringLiteral("Safe"));
    ContEditServices().AfterFieldsWritten = nullptr;
    Errors.clear();
    StoreGroupEditor();
    EXPECT_EQ(TContactFieldList(*DB, true).IndexOfField(spare, false), -1) << "the next OK writes it";
    EXPECT_EQ(ReadGroup(id)->Subject(), QStringLiteral("Renamed"));
}

// ---- the member frame --------------------------------------------------------------------------

TEST_F(ContGroupEditDlgTest, theMembersPageCountsAndRemovingTwoMarksTheEditorModified) {
    // Made in alphabetical order, so ids[1] is Bob, the one left after the removal.
    const QStringList ids{QString::number(MakeContact(QStringLiteral("Ann"))->idItem()),
                          QString::number(MakeContact(QStringLiteral("Bob"))->idItem()),
                          QString::number(MakeContact(QStringLiteral("Cy"))->idItem())};
    const qint64 id = MakeGroup(QStringLiteral("Team"), 0, ids);
    TContGroupEditDialog* d = OpenGroup(id);
    TGroupMembFrame* frame = d->GroupMembFrame1;
    ASSERT_EQ(frame->ContactsLB->count(), 3);
    EXPECT_EQ(frame->ContactsLB->item(0)->text(), QStringLiteral("Ann")) << "alphabetical";
    EXPECT_EQ(d->GroupMembTS->windowTitle(), QStringLiteral("Members (3)"));
    d->UpdateTabButtons();
    EXPECT_EQ(d->SecondTabBtn->text(), QStringLiteral("Members")) << "the button keeps the plain text";
    EXPECT_FALSE(frame->RemoveBtn->isEnabled());
    frame->ContactsLB->item(0)->setSelected(true);
    // Rows 0 and 2 are not adjacent. Removing Ann must not shift the second removal onto the wrong
    // row, and Bob has to remain.
    frame->ContactsLB->item(2)->setSelected(true);
    EXPECT_TRUE(frame->RemoveBtn->isEnabled());
    // Selecting members enables the button but is not a change to the group.
    EXPECT_FALSE(d->FModified);
    frame->RemoveBtn->click();
    EXPECT_TRUE(d->FModified);
    ASSERT_EQ(frame->ContactsLB->count(), 1);
    EXPECT_EQ(frame->ContactsLB->item(0)->text(), QStringLiteral("Bob"));
    EXPECT_EQ(d->GroupMembTS->windowTitle(), QStringLiteral("Members (1)"));
    EXPECT_EQ(StoredMembers(id).size(), 3) << "nothing stored before OK";
    StoreGroupEditor();
    EXPECT_EQ(StoredMembers(id), QStringList{ids[1]});

    // With no members the caption is the plain text.
    d = OpenGroup(MakeGroup(QStringLiteral("Empty")));
    EXPECT_EQ(d->GroupMembTS->windowTitle(), QStringLiteral("Members"));
}

TEST_F(ContGroupEditDlgTest, addingAMemberCancelledChangesNothingAndSavedAddsAndSelectsIt) {
    const qint64 id = MakeGroup(QStringLiteral("Club"), 0, {QString::number(MakeContact(QStringLiteral("Zed"))->idItem())});
    TContGroupEditDialog* d = OpenGroup(id);
    TGroupMembFrame* frame = d->GroupMembFrame1;
    // Counts rows in the database and not entries in the frame, so a contact left behind by a
    // cancelled editor would be noticed even if the list did not show it.
    const auto liveContacts = [this] {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from CONTACTS where STATUS=:P0"), 0);
    };
    const int before = liveContacts();
    // Set up before the click, because the button opens the contact editor and the click returns
    // only when that editor is done. The flag tells whether an editor really appeared.
    auto handled = vexauitest::Once<TContEditDialog>([](TContEditDialog* e) { e->CancelBtn->click(); });
    frame->AddBtn->click();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(liveContacts(), before) << "no contact is left behind";
    EXPECT_EQ(frame->ContactsLB->count(), 1);
    EXPECT_FALSE(d->FModified);
    // The editor stores the new contact; it joins the group.
    handled = vexauitest::Once<TContEditDialog>([](TContEditDialog* e) {
        auto* rich = dynamic_cast<TTagEditFrame*>(e->FFieldFrames[0]->FindFieldWithID(1)->EditControl.data());
        ASSERT_NE(rich, nullptr);
        QTest::keyClicks(rich->RichViewEdit(), QStringLiteral("Amy"));
        e->OKBtn->click();
    });
    frame->AddBtn->click();
    EXPECT_TRUE(*handled);
    ASSERT_EQ(frame->ContactsLB->count(), 2);
    // Amy sorts before Zed, so the new contact is at position 0. If there is none the id becomes
    // 0, and the membership check below fails instead of the test crashing here.
    const qint64 asked = frame->ContactAt(0) ? frame->ContactAt(0)->idItem() : 0;
    EXPECT_EQ(frame->ContactsLB->item(0)->text(), QStringLiteral("Amy"));
    EXPECT_TRUE(frame->ContactsLB->item(0)->isSelected());
    EXPECT_TRUE(d->FModified);
    EXPECT_TRUE(d->FContact->GetContacts().contains(QString::number(asked)));
}

TEST_F(ContGroupEditDlgTest, selectAndRemoveKeepAMemberInTheTrash) {
    const qint64 ann = MakeContact(QStringLiteral("Ann"))->idItem();
    const qint64 bob = MakeContact(QStringLiteral("Bob"))->idItem();
    const qint64 trashed = MakeContact(QStringLiteral("Gone"))->idItem();
    const qint64 cy = MakeContact(QStringLiteral("Cy"))->idItem();
    const qint64 id = MakeGroup(QStringLiteral("Crew"), 0,
                                {QString::number(ann), QString::number(bob), QString::number(trashed)});
    {
        // The contact goes to the trash after the group was made, so the group still names it as a
        // member although it is no longer live.
        TContactList list(*DB);
        list.Load(QString::number(trashed));
        list.DeleteItems(QString::number(trashed), true, false);
    }
    TContGroupEditDialog* d = OpenGroup(id);
    TGroupMembFrame* frame = d->GroupMembFrame1;
    ASSERT_EQ(frame->ContactsLB->count(), 2) << "the trashed member is not listed";
    QStringList offered;
    // Bob dropped, Cy picked.
    auto handled = PickContactsOnce(offered, {bob}, {cy});
    frame->SelectBtn->click();
    EXPECT_TRUE(*handled);
    // The picker is given only the two live members, so its result says nothing about the trashed
    // one.
    EXPECT_EQ(Sorted(offered), Sorted({QString::number(ann), QString::number(bob)}));
    // From Ann, Bob and the trashed contact, Bob goes and Cy comes, leaving three members while
    // the frame lists two. Taking the picker's result as the whole member list would lose the
    // trashed one.
    EXPECT_EQ(Sorted(d->FContact->GetContacts()),
              Sorted({QString::number(ann), QString::number(cy), QString::number(trashed)}));
    ASSERT_EQ(frame->ContactsLB->count(), 2);
    frame->ContactsLB->item(0)->setSelected(true); // Ann
    frame->RemoveBtn->click();
    EXPECT_EQ(Sorted(d->FContact->GetContacts()), Sorted({QString::number(cy), QString::number(trashed)}));
    StoreGroupEditor();
    EXPECT_EQ(StoredMembers(id), Sorted({QString::number(cy), QString::number(trashed)}));
    // Only the contact is restored and the group is not touched, so the membership must have been
    // kept in the stored group all along.
    RestoreContacts(*DB, QString::number(trashed));
    EXPECT_TRUE(StoredMembers(id).contains(QString::number(trashed))) << "restored, it is still a member";
}

// ---- registration -------------------------------------------------------------------------------

TEST_F(ContGroupEditDlgTest, theProgramsGroupEntriesOpenTheGroupEditor) {
    InstallContactEditor();
    const qint64 id = MakeGroup(QStringLiteral("Listed"));
    ASSERT_NE(ItemEditorOf(itContGroup), nullptr);
    ASSERT_TRUE(bool(ItemEditorOf(itContGroup)->EditModal));
    EXPECT_TRUE(HasModalEditor(TModalEditorKind::ContactGroup)) << "the stored-version preview";
    // The modal entry answers OK with the name changed, and Cancel as false.
    struct {
        bool Press;
        bool Answer;
        // The name expected in the database after the case. The Cancel case relies on the one
        // before it: it types Dropped, and the group must still be called Renamed.
        const char* Subject;
    } const cases[] = {{true, true, "Renamed"}, {false, false, "Renamed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Press ? "OK" : "Cancel");
        // Queued before EditModal, which blocks until the editor is closed; the timer types the
        // name and presses the button from within it.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<TContGroupEditDialog*>(w); d && d->isVisible()) {
                    TypeName(c.Press ? QStringLiteral("Renamed") : QStringLiteral("Dropped"), d);
                    (c.Press ? d->OKBtn : d->CancelBtn)->click();
                }
        });
        TEditRequest request;
        request.idItem = id;
        EXPECT_EQ(ItemEditorOf(itContGroup)->EditModal(request), c.Answer);
        EXPECT_EQ(ReadGroup(id)->Subject(), QString::fromLatin1(c.Subject));
    }
    // These registrations are shared by the whole program and not tied to the fixture, so they are
    // cleared here to keep them from reaching later tests.
    ClearItemEditors();
    SetEditContactModalHook({});
    SetModalEditorHook(TModalEditorKind::Contact, {});
    SetModalEditorHook(TModalEditorKind::ContactGroup, {});
    TContactsForm::EditContactHook = nullptr;
}
