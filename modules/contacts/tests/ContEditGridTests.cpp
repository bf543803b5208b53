// The contact editor's all-fields grid, its cell editors, the status and
// write protection, the header, the photo, tag, print, next-contact and
// delete commands, and the field commands.
#include "modules/contacts/tests/ContEditFixture.h"

#include "modules/contacts/ContEditGrid.h"

#include "core/settings/SettingsItems.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/TagToolBarFrame.h"
#include "core/utils/Clipboard.h"

#include <QAbstractItemDelegate>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Fixture for tests that need the editor laid out on screen. The helpers work on the live Dialog,
// so Open or Shown must run first. They rely on one row order: field rows first, the groups row at
// rowCount() - 2, and the notes row with field ID 99 at rowCount() - 1.
class ContEditGridTest : public ContEditTest {
protected:
    void TearDown() override {
        // The dialog goes first, because the two page settings reset below can be written while an
        // editor closes. Resetting them before the dialog is gone could let its page leak into the
        // next test.
        Dialog.reset();
        // The page a shown editor closed on is not the next test's.
        Settings::Contacts::AllTabActive.Set(false);
        // -1 stands for no page handed over. Moving on to another contact sets it to the page that
        // was shown, as the next-contact test checks.
        NextEditorPage = -1;
        ContEditTest::TearDown();
    }
    // The editor shown on the all-fields page, tall enough for every row.
    TContEditDialog* Shown(qint64 ID, int Height = 2400) {
        TContEditDialog* d = Open(ID);
        d->resize(900, Height);
        d->show();
        d->ShowPage(1);
        Settle();
        return d;
    }
    // Brings the grid to a state in which geometry and visibility can be read. Pending layout
    // events are delivered first, then the viewport repaints at once, and last the editors are
    // placed over their cells. Call it after anything that scrolls, changes a value or alters the
    // current row.
    void Settle() {
        QApplication::processEvents();
        Dialog->PersonalSG->viewport()->repaint();
        Dialog->PlaceGridEditors(*Dialog->PersonalSG);
    }
    // Gives the first row carrying the field ID, or -1. Rows shift when fields are moved, added or
    // deleted, so look the row up again after such a step instead of keeping the old number.
    int RowOf(int ID) const {
        for (int r = 0; r < Dialog->PersonalSG->rowCount(); ++r)
            if (Dialog->PersonalSG->FieldID(r) == ID) return r;
        return -1;
    }
    // Finds the topmost row of a field type, or -1. The groups and notes rows are left out of the
    // scan: with 12 rows it looks at 0 to 9. GridField can give null for a row without a field,
    // hence the test before the type is read.
    int RowOfKind(TFieldType Kind) const {
        for (int r = 0; r < Dialog->PersonalSG->rowCount() - 2; ++r)
            if (TContactField* f = Dialog->GridField(r); f && f->GetFieldType() == Kind) return r;
        return -1;
    }
    // Makes the value cell of the row current, which is what brings up the editors bound to the
    // current row. Mind the argument order: setCurrentCell takes the row first, while Cell,
    // SetCell and CellRectInParent take the column first.
    void Select(int Row) {
        Dialog->PersonalSG->setCurrentCell(Row, 1);
        Settle();
    }
    // Writes a plain red PNG of the given size and returns its path. The proportions are what
    // matters to the photo tests, since a square picture and a wide one take different ways
    // through the loading code.
    QString WriteImage(const QString& Name, int W, int H) {
        QImage image(W, H, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = Temp.path() + u'/' + Name;
        image.save(path, "PNG");
        return path;
    }
    // Removed together with its files when the fixture is destroyed, which happens after TearDown,
    // so a dialog still open at the end of a test can use its files until then.
    QTemporaryDir Temp;
};

} // namespace

// ---- rows and cell editors ---------------------------------------------------------------------

TEST_F(ContEditGridTest, eachKindGetsItsEditorObjectShownByTheVisibilityRules) {
    // The definitions are added before the editor opens, so the grid has a row for each of them
    // from the start.
    const qint32 choice = AddField(QStringLiteral("Choice"), ftComboBox, {QStringLiteral("A"), QStringLiteral("B")});
    const qint32 flag = AddField(QStringLiteral("Flag"), ftCheckBox);
    const qint32 list = AddField(QStringLiteral("Sports"), ftCheckList, {QStringLiteral("x"), QStringLiteral("y")});
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem());
    TContGrid* grid = d->PersonalSG;
    const int count = grid->rowCount();
    ASSERT_GT(count, 5);
    // Column 0 holds the names and column 1 the values. These three checks pin the layout that
    // RowOfKind and the rowCount() - 2 and rowCount() - 3 expressions in the other tests depend
    // on.
    EXPECT_EQ(grid->Cell(0, count - 2), QStringLiteral("Groups"));
    EXPECT_EQ(grid->FieldID(count - 1), 99);
    EXPECT_EQ(grid->rowHeight(count - 1), grid->DefaultRowHeight() * 10);

    const int comboRow = RowOf(choice), flagRow = RowOf(flag), listRow = RowOf(list);
    const int dateRow = RowOfKind(ftDate), addressRow = RowOfKind(ftAddress), phoneRow = RowOfKind(ftPhone);
    ASSERT_GE(comboRow, 0);
    ASSERT_GE(dateRow, 0);
    ASSERT_GE(addressRow, 0);
    ASSERT_GE(phoneRow, 0);
    // Each cast checks the class of the object the grid made for that field type. A wrong or
    // missing object gives null, and the single assertion below stops the test before any of the
    // pointers is used.
    auto* combo = qobject_cast<QComboBox*>(grid->Object(comboRow));
    auto* box = qobject_cast<QCheckBox*>(grid->Object(flagRow));
    auto* button = qobject_cast<QToolButton*>(grid->Object(listRow));
    auto* date = dynamic_cast<TDateFieldFrame*>(grid->Object(dateRow));
    auto* address = dynamic_cast<TContGrid*>(grid->Object(addressRow));
    auto* dial = qobject_cast<QToolButton*>(grid->Object(phoneRow));
    ASSERT_TRUE(combo && box && button && date && address && dial);
    EXPECT_EQ(button->objectName(), QStringLiteral("CheckListBtn"));
    // The block is as high as its lines plus a one-pixel gap between neighbours: 5 lines of 20
    // pixels give 5 * 20 + 4 = 104.
    EXPECT_EQ(grid->rowHeight(addressRow),
              grid->DefaultRowHeight() * address->rowCount() + address->rowCount() - 1);

    // With the first row current, the editors that show on whatever row they belong to can be told
    // apart from those that need their row to be current or a value to act on.
    Select(0);
    for (QWidget* w : std::initializer_list<QWidget*>{box, button, date, address}) EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(combo->isVisible()) << "a choice list only on the current row";
    EXPECT_FALSE(dial->isVisible()) << "no number, no dial button";
    // Over the value cell, in the grid's parent.
    const QRect cell = grid->CellRectInParent(1, flagRow);
    EXPECT_EQ(box->geometry().top(), cell.top());
    EXPECT_EQ(address->geometry().left(), grid->CellRectInParent(1, addressRow).left());

    Select(comboRow);
    EXPECT_TRUE(combo->isVisible());
    EXPECT_TRUE(d->FieldsBtnPan->isVisible());
    EXPECT_EQ(d->FieldsBtnPan->geometry().top(), grid->CellRectInParent(1, comboRow).top());
    EXPECT_EQ(d->MembershAllBtn->isVisible(), true);

    Select(phoneRow);
    // Calling the edit handler stands in for typing in the cell. Settle must follow, because the
    // dial button's visibility is worked out again when the editors are placed.
    d->PersonalSGSetEditText(*grid, 1, phoneRow, QStringLiteral("555 1234"));
    Settle();
    EXPECT_TRUE(dial->isVisible());
    dial->click();
    // Must be an assertion that ends the test: last() on an empty list is not allowed.
    ASSERT_FALSE(Opened.isEmpty());
    EXPECT_TRUE(Opened.last().startsWith(QStringLiteral("tel:")));
}

TEST_F(ContEditGridTest, scrollingHidesObjectsOutOfViewAndTheButtonsFollowTheirRows) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    // A height of 420 is meant to leave part of the rows out of view, unlike the default height.
    TContEditDialog* d = Shown(c->idItem(), 420);
    TContGrid* grid = d->PersonalSG;
    const int dateRow = RowOfKind(ftDate);
    ASSERT_GE(dateRow, 0);
    Select(dateRow);
    QWidget* date = grid->Object(dateRow);
    ASSERT_TRUE(grid->IsRowOnScreen(dateRow));
    EXPECT_TRUE(date->isVisible());
    EXPECT_TRUE(d->FieldsBtnPan->isVisible());
    // The groups row at the top.
    const int groups = grid->rowCount() - 2;
    // The scroll bar limits the value to its maximum, so a row index near the end scrolls as far
    // down as the grid can go.
    grid->verticalScrollBar()->setValue(groups);
    Settle();
    // If the date row is still on screen after scrolling, there is nothing hidden to check, so the
    // test is skipped and not failed.
    if (grid->IsRowOnScreen(dateRow)) GTEST_SKIP() << "the grid shows every row";
    EXPECT_FALSE(date->isVisible());
    EXPECT_FALSE(d->FieldsBtnPan->isVisible());
    // The membership button follows the groups row.
    ASSERT_TRUE(grid->IsRowOnScreen(groups));
    EXPECT_TRUE(d->MembershAllBtn->isVisible());
    // The button sits two pixels below the top edge of the groups cell, so a plain comparison with
    // the cell's top would not hold.
    EXPECT_EQ(d->MembershAllBtn->geometry().top(), grid->CellRectInParent(1, groups).top() + 2);
    // Scrolling back must show the same editor object again. The pointer fetched before scrolling
    // is used on purpose: going out of view hides an editor but does not replace it.
    grid->scrollTo(grid->model()->index(dateRow, 1));
    Settle();
    EXPECT_TRUE(date->isVisible());
    EXPECT_TRUE(d->FieldsBtnPan->isVisible());
}

// A date field the main page does not show is edited on the all-fields page
// alone: its reminder is stored with the contact all the same.
TEST_F(ContEditGridTest, aReminderSetOnTheAllFieldsPageIsStoredForADateTheMainPageHides) {
    // The reminder's day depends on today's date, so the clock is fixed. From 1 March 2026 the
    // next 20 June lies in the same year, which gives the dates checked below.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 1, 12, 0));
    // Releases the fixed clock through a destructor, so that it also happens when an ASSERT leaves
    // the test early. Without it the following tests would run on the fixed date.
    struct TClock {
        ~TClock() { TDateTime::ReleaseClockForTesting(); }
    } clock;
    TContact* c = MakeContact(QStringLiteral("Ann"));
    const qint64 id = c->idItem();
    TContEditDialog* d = Shown(id);
    // The birthday without an editor on the main page.
    TFFField* entry = Entry(Birthday);
    ASSERT_TRUE(entry);
    // Takes the birthday off the main page if it is there. The entry is then looked up again,
    // because after the removal it may be gone or may remain without an editor; either state suits
    // this test.
    if (entry->EditControl) entry->Frame->RemoveBtnClick(entry);
    ASSERT_FALSE(Entry(Birthday) && Entry(Birthday)->EditControl);
    const int row = RowOf(Birthday);
    ASSERT_GE(row, 0);
    Select(row);
    // 1980 is just the year of birth. The reminder is reckoned from the next return of 20 June,
    // not from the date as typed.
    const QString date = ContactDateToStr(TDateTime::EncodeDate(1980, 6, 20));
    d->PersonalSGSetEditText(*d->PersonalSG, 1, row, date);
    auto* frame = dynamic_cast<TDateFieldFrame*>(d->PersonalSG->Object(row));
    ASSERT_TRUE(frame);
    frame->DaysCBChange(8); // one week before
    Store();
    EXPECT_EQ(Reminders(id), 20);
    // One week before 20 June 2026 is 13 June 2026. The range includes the start of the 13th and
    // excludes the start of the 14th, so the reminder may stand at any time of that day.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ReminderEditView where idTask=:P0 and "
                                   "ShowTime >= '2026-06-13' and ShowTime < '2026-06-14'"),
                    id),
              1);
}

TEST_F(ContEditGridTest, enterDownAndTabInATextEditorMoveOnButNotInTheNotes) {
    TContact* c = MakeContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    TContEditDialog* d = Shown(c->idItem());
    TContGrid* grid = d->PersonalSG;
    // Every key starts again from the row of field 1. The editor is fetched anew in each round,
    // because leaving a row gives its editor up and coming back need not bring the same object.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Tab}) {
        Select(RowOf(1));
        const int row = grid->currentRow();
        auto* rich = dynamic_cast<TTagEditFrame*>(grid->Object(row));
        ASSERT_NE(rich, nullptr);
        EXPECT_EQ(rich->GetText(), QStringLiteral("Ann"));
        QTest::keyClick(rich->RichViewEdit(), key);
        EXPECT_EQ(grid->currentRow(), row + 1) << key;
    }
    Select(RowOf(2));
    auto* rich = dynamic_cast<TTagEditFrame*>(grid->Object(RowOf(2)));
    ASSERT_NE(rich, nullptr);
    QTest::keyClick(rich->RichViewEdit(), Qt::Key_Up);
    EXPECT_EQ(grid->currentRow(), RowOf(2) - 1);
    // Text typed in a row's editor reaches the contact when it leaves.
    Select(RowOf(2));
    rich = dynamic_cast<TTagEditFrame*>(grid->Object(RowOf(2)));
    rich->SetText(QStringLiteral("Lim"));
    // The exit handler is called directly, in place of a real loss of focus. It copies the text
    // into the dialog's FContact; nothing is stored in the database at this point.
    d->GridTextEditorExit(rich);
    EXPECT_EQ(d->FContact->GetFieldByID(2), QStringLiteral("Lim"));

    const int notes = grid->rowCount() - 1;
    Select(notes);
    EXPECT_EQ(grid->Object(notes), d->NotesMem);
    // In the notes these keys belong to the text itself, so the current row must stay where it is
    // for each of them.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Tab}) {
        QTest::keyClick(d->NotesMem->RichViewEdit(), key);
        EXPECT_EQ(grid->currentRow(), notes) << key;
    }
    // Leaving a row parks its editor; the next release frees it.
    QPointer<TTagEditFrame> parked = rich;
    ASSERT_TRUE(parked);
    EXPECT_EQ(parked->parentWidget(), nullptr);
    d->ReleaseGridTextEditors(-1);
    EXPECT_FALSE(parked);
}

TEST_F(ContEditGridTest, anAddressBlockContinuesToTheNextAndPreviousRowAndShowsItsPlaceholders) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem());
    TContGrid* grid = d->PersonalSG;
    const int row = RowOfKind(ftAddress);
    // Greater than zero and not just found: the end of the first part moves up from the block and
    // needs a row above it.
    ASSERT_GT(row, 0);
    auto* sub = dynamic_cast<TContGrid*>(grid->Object(row));
    ASSERT_NE(sub, nullptr);
    ASSERT_GT(sub->rowCount(), 1);
    Select(row);
    EXPECT_EQ(sub->currentRow(), 0) << "coming from above, the first line";
    QTest::keyClick(sub, Qt::Key_Return);
    EXPECT_EQ(sub->currentRow(), 1);
    EXPECT_EQ(grid->currentRow(), row);
    // Puts the block on its last line, where Down has no further line to go to and must move the
    // outer grid on. The address lines live in column 0 of the block's own grid.
    sub->setCurrentCell(sub->rowCount() - 1, 0);
    QTest::keyClick(sub, Qt::Key_Down);
    EXPECT_EQ(grid->currentRow(), row + 1);
    Select(row);
    sub->setCurrentCell(sub->rowCount() - 1, 0);
    QTest::keyClick(sub, Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), row + 1);
    // The line the block starts on depends on the side it is entered from, so the row below is
    // made current first. Selecting the block again without this step would not be an entry from
    // below.
    Select(row + 1);
    Select(row);
    EXPECT_EQ(sub->currentRow(), sub->rowCount() - 1) << "coming from below, the last line";
    sub->setCurrentCell(0, 0);
    QTest::keyClick(sub, Qt::Key_Up);
    EXPECT_EQ(grid->currentRow(), row - 1);

    // Typing in a line writes the sub-field; an empty line shows its name grey.
    TContactFieldList& fields = d->FContacts->Fields();
    // Gives the block the name Home and its second line the name Home street. The placeholder must
    // then be a part of "Home street" that does not contain "Home", for example "street": the
    // block's name is not repeated in each line.
    fields.FindField(grid->FieldID(row))->SetAddressName(QStringLiteral("Home"));
    fields.FindField(sub->FieldID(1))->SetName(QStringLiteral("Home street"));
    // The same handler serves the outer grid and the address blocks. It gets the grid as an
    // argument, and in a block the value column is 0 instead of 1.
    d->PersonalSGSetEditText(*sub, 0, 0, QStringLiteral("1 Main St"));
    EXPECT_EQ(d->FContact->GetFieldByID(sub->FieldID(0)), QStringLiteral("1 Main St"));
    Settle();
    QColor color;
    const QString placeholder = d->AddressLineText(*sub, 1, &color);
    EXPECT_EQ(color, QColor(0xBE, 0xBE, 0xBE));
    const TContactField* part = d->FContacts->Fields().FindField(sub->FieldID(1));
    const TContactField* head = d->FContacts->Fields().FindField(part->GetidParent());
    ASSERT_FALSE(placeholder.isEmpty());
    EXPECT_FALSE(!head->GetAddressName().isEmpty() && placeholder.contains(head->GetAddressName()));
    EXPECT_TRUE(part->GetName().contains(placeholder));
    // The same colour variable is passed again, so this also checks that a filled line sets its
    // own colour and does not leave the grey of the call before.
    EXPECT_EQ(d->AddressLineText(*sub, 0, &color), QStringLiteral("1 Main St"));
    EXPECT_NE(color, QColor(0xBE, 0xBE, 0xBE));
    ASSERT_TRUE(sub->MapBtn);
    EXPECT_TRUE(sub->MapBtn->isVisible());
}

TEST_F(ContEditGridTest, aNewYesNoRowStartsOnItsSecondTextAndTogglesToTheFirst) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem());
    TContactFieldList& fields = d->FContacts->Fields();
    // AddField gives a position in the list, not a field ID. The field is added after the editor
    // has filled its grid, so it has no row until AppendGridRow is called.
    const qsizetype at = fields.AddField(QStringLiteral("Vegan"), ftYesNo);
    fields.Get(at)->SetValues({QStringLiteral("Sure"), QStringLiteral("Never")});
    TContactField* field = fields.Get(at);
    const int before = d->PersonalSG->rowCount();
    d->AppendGridRow(field);
    TContGrid* grid = d->PersonalSG;
    EXPECT_EQ(grid->rowCount(), before + 1);
    // A new row goes in front of the groups and notes rows, not at the end. With 12 rows before
    // there are 13 now: the new one is 10, groups is 11 and notes is 12.
    const int row = grid->rowCount() - 3;
    EXPECT_EQ(grid->FieldID(row), field->idField());
    EXPECT_EQ(grid->Cell(1, row), QStringLiteral("Never"));
    EXPECT_EQ(grid->Cell(0, grid->rowCount() - 2), QStringLiteral("Groups"));
    EXPECT_EQ(grid->FieldID(grid->rowCount() - 1), 99);
    Select(row);
    // Space on the current row swaps the two texts and writes the result to the contact as well as
    // to the cell. The field starts on its second text, so the first press gives the first one.
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->Cell(1, row), QStringLiteral("Sure"));
    EXPECT_EQ(d->FContact->GetFieldByID(field->idField()), QStringLiteral("Sure"));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->Cell(1, row), QStringLiteral("Never"));
}

TEST_F(ContEditGridTest, aChoiceInTheGridReachesTheMainPageWithoutEcho) {
    const qint32 choice = AddField(QStringLiteral("Choice"), ftComboBox, {QStringLiteral("A"), QStringLiteral("B")});
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem());
    // Show the field on the main page through its frame's menu.
    TFieldFrame* other = d->FFieldFrames[4];
    const int index = other->IndexFieldWithID(choice);
    ASSERT_GE(index, 0);
    // The menu counts from one behind the field's position: the field at index 0 is menu item 1.
    // The other tests that show a field through a frame's menu add one in the same way.
    other->FieldMenuItemClick(index + 1);
    TFFField* entry = other->FindFieldWithID(choice);
    ASSERT_NE(entry, nullptr);
    auto* mainCombo = qobject_cast<QComboBox*>(entry->EditControl.data());
    ASSERT_NE(mainCombo, nullptr);
    EXPECT_TRUE(d->FFieldsChanged);
    const int row = RowOf(choice);
    Select(row);
    auto* combo = qobject_cast<QComboBox*>(d->PersonalSG->Object(row));
    ASSERT_NE(combo, nullptr);
    // Cleared here because the steps before may have set it. The check further down then shows
    // that picking the entry marks the contact as changed.
    d->FModified = false;
    // Setting the index in code does not make a combo box emit activated, which Qt keeps for the
    // user's own choice. The signal is therefore emitted by hand, after the index, so that a
    // handler reading the box sees the new entry.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(mainCombo->currentIndex(), 1);
    EXPECT_EQ(d->PersonalSG->Cell(1, row), QStringLiteral("B"));
    EXPECT_EQ(d->FContact->GetFieldByID(choice), QStringLiteral("B"));
    EXPECT_TRUE(d->FModified);
    Store();
    EXPECT_EQ(Read(c->idItem())->GetFieldByID(choice), QStringLiteral("B"));
}

TEST_F(ContEditGridTest, theWriteProtectionMakesTheGridsEditorsReadOnly) {
    const qint32 list = AddField(QStringLiteral("Sports"), ftCheckList, {QStringLiteral("x"), QStringLiteral("y")});
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem());
    d->ReadOnlyCB->click();
    ASSERT_TRUE(d->ReadOnlyCB->isChecked());
    Settle();
    auto* button = qobject_cast<QToolButton*>(d->PersonalSG->Object(RowOf(list)));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    const int address = RowOfKind(ftAddress);
    Select(address);
    auto* sub = dynamic_cast<TContGrid*>(d->PersonalSG->Object(address));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->EditorReadOnly);
    // The block may have no line edit open at this moment, so this check is made just when there
    // is one. EditorReadOnly above covers the block in either case.
    if (auto* edit = qobject_cast<QLineEdit*>(sub->InplaceEditor())) EXPECT_TRUE(edit->isReadOnly());
    Select(RowOf(1));
    auto* rich = dynamic_cast<TTagEditFrame*>(d->PersonalSG->Object(RowOf(1)));
    ASSERT_NE(rich, nullptr);
    EXPECT_TRUE(rich->RichViewEdit()->isReadOnly());
    // Typing and toggles change nothing.
    d->PersonalSGSetEditText(*d->PersonalSG, 1, RowOfKind(ftPhone), QStringLiteral("999"));
    EXPECT_TRUE(d->FContact->GetFieldByID(d->PersonalSG->FieldID(RowOfKind(ftPhone))).isEmpty());
    EXPECT_FALSE(d->FieldsBtnPan->isVisible());
}

// ---- filling, deleting, moving -------------------------------------------------------------------

TEST_F(ContEditGridTest, onlyPseudoFieldsGiveAnEmptyRowThenGroupsAndNotes) {
    TContEditDialog* d = Open(0);
    TContactFieldList& fields = d->FContacts->Fields();
    // The IDs are collected before anything is deleted, because deleting changes the list this
    // loop walks by index. IDs from 90 to 99 are kept; 1 and 21, for example, are collected.
    QList<qint32> ids;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i)
        if (const qint32 id = fields.Get(i)->idField(); id < 90 || id > 99) ids << id;
    for (const qint32 id : ids) fields.DeleteField(id, false, false);
    d->FillGrid();
    TContGrid* grid = d->PersonalSG;
    // Without a field to list, the grid keeps one blank row with field ID 0 in front of groups and
    // notes. Its row count is therefore 3 and not 2.
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->FieldID(0), 0);
    EXPECT_TRUE(grid->Cell(0, 0).isEmpty());
    EXPECT_EQ(grid->Cell(0, 1), QStringLiteral("Groups"));
    EXPECT_EQ(grid->FieldID(2), 99);
    // A field added then takes the empty row; groups and notes stay.
    const qsizetype at = fields.AddField(QStringLiteral("Hobby"), ftText);
    // The first field fills the blank row, so the count stays at 3. The second one finds no blank
    // row and is inserted, which gives 4.
    d->AppendGridRow(fields.Get(at));
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->FieldID(0), fields.Get(at)->idField());
    EXPECT_EQ(grid->Cell(0, 1), QStringLiteral("Groups"));
    EXPECT_EQ(grid->FieldID(2), 99);
    d->AppendGridRow(fields.Get(fields.AddField(QStringLiteral("Pet"), ftText)));
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->Cell(0, 1), QStringLiteral("Pet"));
    EXPECT_EQ(grid->Cell(0, 2), QStringLiteral("Groups"));
    EXPECT_EQ(grid->FieldID(3), 99);
}

TEST_F(ContEditGridTest, namesCompanyDisplayNameAndNotesCannotBeDeletedAndDeletingTheLastRowLeavesGroups) {
    const qint32 hobby = AddField(QStringLiteral("Hobby"), ftText);
    TContact* c = MakeContact(QStringLiteral("Ann"));
    c->SetFieldByID(hobby, QStringLiteral("chess"));
    // Stores the value before the editor opens. Deleting the field then concerns a contact that
    // really has something in it, which is what brings up the question below.
    Lists.back()->Store(false);
    TContEditDialog* d = Shown(c->idItem());
    TContGrid* grid = d->PersonalSG;
    // The buttons are refreshed by hand after each selection, so that the check sees the state for
    // this row.
    for (const int id : {1, 2, 21, 77, 99}) {
        const int row = RowOf(id);
        ASSERT_GE(row, 0) << id;
        Select(row);
        d->UpdateGridFieldButtons();
        EXPECT_FALSE(d->DelFieldBtn->isEnabled()) << id;
    }
    // The custom field is the last field row.
    const int last = grid->rowCount() - 3;
    // The groups row comes right after this one, so moving down must be refused although the grid
    // has further rows.
    ASSERT_EQ(grid->FieldID(last), hobby);
    Select(last);
    EXPECT_TRUE(d->DelFieldBtn->isEnabled());
    EXPECT_FALSE(d->MoveDownBtn->isEnabled());
    EXPECT_TRUE(d->MoveUpBtn->isEnabled());
    // NextAnswer is the reply given to the next message. With No the row must stay where it is,
    // which is why the same command can be run again with Yes.
    NextAnswer = IDNO;
    d->DelFieldBtnClick();
    ASSERT_EQ(Messages.size(), 1) << "a contact holds a value";
    EXPECT_EQ(RowOf(hobby), last);
    NextAnswer = IDYES;
    d->DelFieldBtnClick();
    EXPECT_EQ(RowOf(hobby), -1);
    // The selection keeps its number and thereby lands on groups. Of 12 rows the field is row 9;
    // after the deletion there are 11, and 11 - 2 is 9 again.
    EXPECT_EQ(grid->currentRow(), grid->rowCount() - 2);
    EXPECT_EQ(d->FindFrameField(hobby), nullptr);
    EXPECT_TRUE(d->FFieldsChanged);
    // Nothing in the database before OK.
    EXPECT_NE(TContactFieldList(*DB, false).FindField(hobby), nullptr);
    Store();
    const TContactFieldList stored(*DB, false);
    const TContactField* gone = stored.FindField(hobby);
    // Either result is accepted: the definition may be gone from the database, or still be there
    // but no longer enabled.
    EXPECT_TRUE(!gone || gone->Enabled() != 1);
}

TEST_F(ContEditGridTest, movedRowsGiveTheStoredOrder) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem());
    TContGrid* grid = d->PersonalSG;
    // The IDs are kept instead of the row numbers, since the rows are what changes places. Row 2
    // moved up puts b before a, and the selection goes along with the moved row.
    const int a = grid->FieldID(1), b = grid->FieldID(2);
    Select(2);
    d->MoveUpBtnClick(d->MoveUpBtn);
    EXPECT_EQ(grid->FieldID(1), b);
    EXPECT_EQ(grid->FieldID(2), a);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_TRUE(d->FFieldsChanged);
    Store();
    // The order is the login's own.
    const TContactFieldList stored(*Main, false);
    // Just the relative order of the two fields is compared, so the test does not depend on where
    // the other fields stand.
    EXPECT_LT(stored.IndexOfField(b, true), stored.IndexOfField(a, true));
}

TEST_F(ContEditGridTest, aDoubleClickOnTheNameCopiesThePlainValueAndTypedValuesLoseControlCharacters) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem());
    TContGrid* grid = d->PersonalSG;
    const int row = RowOf(1);
    // The markup is written into the cell alone, without going through the contact. The clipboard
    // must then hold the text with its tags removed.
    grid->SetCell(1, row, QStringLiteral("<b>Ann</b> B"));
    const QRect name = grid->visualRect(grid->model()->index(row, 0));
    d->PersonalSGDblClick(name.center());
    EXPECT_EQ(QApplication::clipboard()->text(), TagTextToPlain(QStringLiteral("<b>Ann</b> B")));

    const int phone = RowOfKind(ftPhone);
    d->PersonalSGSetEditText(*grid, 1, phone, QStringLiteral("12\t34\n"));
    // The tab and the line break each become one space, and the space at the end is kept:
    // "12\t34\n" gives "12 34 ".
    EXPECT_EQ(d->FContact->GetFieldByID(grid->FieldID(phone)), QStringLiteral("12 34 "));
    // The names column is not typed into.
    d->PersonalSGSetEditText(*grid, 0, phone, QStringLiteral("x"));
    EXPECT_NE(grid->Cell(0, phone), QStringLiteral("x"));
}

TEST_F(ContEditGridTest, retypingADateInAnotherSpellingWritesNothing) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    c->SetFieldByID(Birthday, QStringLiteral("05/03/1980"));
    Lists.back()->Store(false);
    TContEditDialog* d = Shown(c->idItem());
    const int row = RowOf(Birthday);
    ASSERT_GE(row, 0);
    const QString stored = d->FContact->GetFieldByID(Birthday);
    d->FModified = false;
    // Both spellings mean the same day, so the comparison has to go by date and not by text.
    // Writing it again would mark the contact as changed with nothing changed.
    d->PersonalSGSetEditText(*d->PersonalSG, 1, row, QStringLiteral("5/3/1980"));
    EXPECT_FALSE(d->FModified);
    EXPECT_EQ(d->FContact->GetFieldByID(Birthday), stored);
    d->PersonalSGSetEditText(*d->PersonalSG, 1, row, QStringLiteral("06/03/1980"));
    EXPECT_TRUE(d->FModified);
    // Compared as dates, because the contact may keep the date in another spelling than the one
    // typed.
    EXPECT_EQ(StrToContactDate(d->FContact->GetFieldByID(Birthday)).Value(),
              StrToContactDate(QStringLiteral("06/03/1980")).Value());
}

TEST_F(ContEditGridTest, switchingPagesTwiceMovesNothingTheSecondTime) {
    TContEditDialog* d = Shown(0);
    EXPECT_EQ(d->TagToolBarFrame1->parentWidget(), d->AllFieldsTS);
    EXPECT_EQ(d->NotesMem->parentWidget(), d->Panel3);
    // Gives the last widget in a page's layout. The tag bar and the notes are shared and move
    // between the pages, and a move made twice could put something behind the attachments. Both
    // sides are compared as QObject pointers, so that their types match.
    auto lastOf = [](QWidget* Page) {
        QLayout* l = Page->layout();
        return static_cast<QObject*>(l->itemAt(l->count() - 1)->widget());
    };
    EXPECT_EQ(lastOf(d->AllFieldsTS), static_cast<QObject*>(d->AttachmFilesFrame1));
    d->ShowPage(1);
    EXPECT_EQ(d->TagToolBarFrame1->parentWidget(), d->AllFieldsTS);
    EXPECT_EQ(lastOf(d->AllFieldsTS), static_cast<QObject*>(d->AttachmFilesFrame1));
    d->ShowPage(0);
    EXPECT_EQ(d->TagToolBarFrame1->parentWidget(), d->PersonalTS);
    EXPECT_EQ(d->NotesMem->parentWidget(), d->NotesPan);
    EXPECT_EQ(lastOf(d->PersonalTS), static_cast<QObject*>(d->AttachmFilesFrame1));
    d->ShowPage(0);
    EXPECT_EQ(lastOf(d->PersonalTS), static_cast<QObject*>(d->AttachmFilesFrame1));
}

TEST_F(ContEditGridTest, tabFromTheGroupsRowAndShiftTabIntoAndOutOfTheNotes) {
    TContEditDialog* d = Shown(0);
    // focusWidget() depends on the active window, so the dialog is made active before focus is
    // checked.
    d->activateWindow();
    QApplication::setActiveWindow(d);
    TContGrid* grid = d->PersonalSG;
    const int groups = grid->rowCount() - 2;
    Select(groups);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d->MembershAllBtn);
    QTest::keyClick(d->MembershAllBtn, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    // The key goes straight to the button, which need not have the focus. Going backwards from OK
    // leads to the notes, and on this page that must also make the notes row current.
    QTest::keyClick(d->OKBtn, Qt::Key_Backtab);
    EXPECT_EQ(grid->currentRow(), grid->rowCount() - 1);
    EXPECT_EQ(QApplication::focusWidget(), d->NotesMem->RichViewEdit());
    // From the notes backwards: the membership button of the shown page.
    QTest::keyClick(d->NotesMem->RichViewEdit(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), d->MembershAllBtn);
    d->ShowPage(0);
    QApplication::processEvents();
    // The notes editor has moved to the main page with ShowPage(0), so it needs the focus again.
    // From here the way back leads to MembershBtn, the main page's counterpart of MembershAllBtn.
    d->NotesMem->RichViewEdit()->setFocus();
    QTest::keyClick(d->NotesMem->RichViewEdit(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), d->MembershBtn);
    QTest::keyClick(d->OKBtn, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), d->NotesMem->RichViewEdit());
}

// ---- status and lock --------------------------------------------------------------------------

TEST_F(ContEditGridTest, aLocalDatabaseOffersCustomOnlyAfterAChoiceOfUsersInThisRun) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Open(c->idItem());
    ASSERT_EQ(d->StatusCB->count(), 2);
    EXPECT_EQ(d->StatusCB->currentIndex(), 0);
    // The entries are found by their data and not by their text; 2 belongs to the custom entry,
    // which must be missing here.
    EXPECT_EQ(d->StatusCB->findData(2), -1);
    EXPECT_EQ(d->StatusCB->count(), 2) << "no choice of users on a local database";
    Dialog.reset();
    // Sets the remembered readers to 0x6, which is bits 1 and 2. The editor is closed before and
    // opened again after, so that its list is built with this choice known.
    Main->SetNewItemAccess(0x6, ~quint64(0));
    d = Open(c->idItem());
    EXPECT_EQ(d->StatusCB->count(), 3);
    // Picking the custom entry applies the readers chosen last.
    d->StatusCB->setCurrentIndex(2);
    // The handler is called after the index is set, since setting it in code is not a choice by
    // the user. The contact takes over the remembered mask 0x6 without a question.
    d->StatusCBSelect(2);
    EXPECT_EQ(d->FContact->Access(), 0x6u);
    EXPECT_TRUE(d->FModified);
}

TEST_F(ContEditGridTest, aCancelledOrUnchangedUserChoiceLeavesTheMasksAndTheListAsTheyWere) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    Main->SetNewItemAccess(0x6, ~quint64(0));
    TContEditDialog* d = Open(c->idItem());
    const quint64 before = d->FContact->Access();
    int asked = 0;
    qint64 answer = 0;
    bool confirm = false;
    // Replaces the user selection. The mask is filled in just when the answer is a confirmation,
    // and the locals are captured by reference, so one stub plays the cancelled and the confirmed
    // case.
    ContEditServices().SelectUsers = [&](QWidget*, qint64& Mask) {
        ++asked;
        if (confirm) Mask = answer;
        return confirm;
    };
    d->FModified = false;
    d->StatusCBClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d->FContact->Access(), before) << "the readers chosen for another item are not applied";
    // The list must show the contact's real status again after a cancelled choice, and not stay on
    // the entry that was clicked.
    EXPECT_EQ(d->StatusCB->currentIndex(), d->StatusCB->findData(int(d->FContact->GetStatus())));
    EXPECT_FALSE(d->FModified);
    quint64 read = 0, write = 0;
    Main->GetNewItemAccess(read, write);
    EXPECT_EQ(read, 0x6u);
    // A confirmed change becomes the contact's readers and the remembered ones.
    confirm = true;
    // 0x9 is bits 0 and 3 and shares no bit with 0x6, so a mask left over or mixed from the
    // earlier value would fail the checks.
    answer = 0x9;
    d->StatusCBClick();
    EXPECT_EQ(d->FContact->Access(), 0x9u);
    Main->GetNewItemAccess(read, write);
    EXPECT_EQ(read, 0x9u);
    EXPECT_TRUE(d->FModified);
}

TEST_F(ContEditGridTest, theLockDisablesTheListedControlsAndReleasesThem) {
    const qint32 flag = AddField(QStringLiteral("Flag"), ftCheckBox);
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem());
    TFieldFrame* other = d->FFieldFrames[4];
    // Shows the field on the main page too, so the lock can be checked on both of its editors, the
    // one in the frame and the one in the grid.
    other->FieldMenuItemClick(other->IndexFieldWithID(flag) + 1);
    auto* box = qobject_cast<QCheckBox*>(other->FindFieldWithID(flag)->EditControl.data());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(d->DeleteBtn->isEnabled());
    EXPECT_TRUE(d->StatusCB->isEnabled());
    d->ReadOnlyCB->click();
    EXPECT_FALSE(d->DeleteBtn->isEnabled());
    EXPECT_FALSE(d->StatusCB->isEnabled());
    EXPECT_FALSE(d->MembershAllBtn->isEnabled());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(d->NotesMem->RichViewEdit()->isReadOnly());
    EXPECT_TRUE(Rich(1)->RichViewEdit()->isReadOnly());
    EXPECT_FALSE(d->SelectTagsAC->isEnabled());
    EXPECT_FALSE(qobject_cast<QCheckBox*>(d->PersonalSG->Object(RowOf(flag)))->isEnabled());
    // A second click lifts the protection. The controls checked from here must come back, which
    // shows that the lock does not leave them disabled for the rest of the editor's life.
    d->ReadOnlyCB->click();
    EXPECT_TRUE(d->DeleteBtn->isEnabled());
    EXPECT_TRUE(d->StatusCB->isEnabled());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(d->NotesMem->RichViewEdit()->isReadOnly());
    EXPECT_FALSE(Rich(1)->RichViewEdit()->isReadOnly());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(d->PersonalSG->Object(RowOf(flag)))->isEnabled());
}

TEST_F(ContEditGridTest, anUnstoredContactCannotBeDeletedAndADisabledListDrawsGrey) {
    TContEditDialog* d = Open(0);
    EXPECT_FALSE(d->DeleteBtn->isEnabled());
    // The normal colour is taken while the list is still enabled, as the reference for the last
    // check. Without it the test would pass even if both states were drawn alike.
    const QColor enabled = StatusItemTextColor(*d->StatusCB, false);
    d->StatusCB->setEnabled(false);
    EXPECT_EQ(StatusItemTextColor(*d->StatusCB, false), d->StatusCB->palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_NE(StatusItemTextColor(*d->StatusCB, false), enabled);
}

// ---- header -----------------------------------------------------------------------------------

TEST_F(ContEditGridTest, theStarFlipsTheFavouriteAndAClickElsewhereLoadsAPhotoOnTheLeftButtonOnly) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem());
    int asked = 0;
    ContEditServices().OpenPictureFile = [&](QWidget*) {
        ++asked;
        return QString();
    };
    // The star's rectangle has to be there before a click can hit it. The painted flag and the tag
    // are set by hand and the header is repainted at once, and the assertion makes sure the
    // rectangle was filled in.
    d->FPainted = true;
    d->ContAvaPB->setProperty("tag", 1);
    d->ContAvaPB->repaint();
    ASSERT_FALSE(d->FFavIconRect.isEmpty());
    const bool before = d->FContact->Favorite();
    QMouseEvent star(QEvent::MouseButtonRelease, QPointF(d->FFavIconRect.center()), QPointF(), Qt::LeftButton,
                     Qt::NoButton, Qt::NoModifier);
    d->ContAvaPBMouseUp(&star);
    EXPECT_NE(d->FContact->Favorite(), before);
    EXPECT_EQ(asked, 0);
    // The right and the left click go to the same point, so the button is the sole difference
    // between them. The counter must stay at 0 for the first and go to 1 for the second.
    QMouseEvent right(QEvent::MouseButtonRelease, QPointF(5, 40), QPointF(), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
    d->ContAvaPBMouseUp(&right);
    EXPECT_EQ(asked, 0);
    QMouseEvent left(QEvent::MouseButtonRelease, QPointF(5, 40), QPointF(), Qt::LeftButton, Qt::NoButton,
                     Qt::NoModifier);
    d->ContAvaPBMouseUp(&left);
    EXPECT_EQ(asked, 1);
}

TEST_F(ContEditGridTest, theTagsSitJustAfterAShortNameAndAtLeastFortyPixelsInAfterALongOne) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem(), 600);
    d->FPainted = true;
    d->LayoutTagsPanel();
    const int left = d->ContNewNameLbl->x();
    // The panel follows the name with a gap of five scaled pixels. With the name at 100, a width
    // of 50 and no scaling, it starts at 155.
    EXPECT_EQ(d->ForTagsPnl->x(), left + d->MeasureDisplayName() + ScaleByDPI(5));
    EXPECT_TRUE(d->ForTagsPnl->isVisible());
    EXPECT_FALSE(d->TagsBtn->isVisible());
    // 200 wide letters make the name longer than the room for it. The panel then has to start
    // before the name's full width ends, but not closer than 40 scaled pixels to its beginning.
    d->FTempContact->SetFieldByID(1, QString(200, u'W'));
    d->LayoutTagsPanel();
    EXPECT_GE(d->ForTagsPnl->x(), left + ScaleByDPI(40));
    EXPECT_LT(d->ForTagsPnl->x(), left + d->MeasureDisplayName());
}

// ---- photo, tags, print, next contact, delete -------------------------------------------------

TEST_F(ContEditGridTest, aSquarePictureIsTakenWholeAndACancelledCropOrABadFileChangesNothing) {
    ASSERT_TRUE(Temp.isValid());
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Open(c->idItem());
    QString file = WriteImage(QStringLiteral("square.png"), 20, 20);
    int crops = 0;
    QRect answer;
    // The stub returns the variable and not a fixed path, so assigning file again changes what the
    // next load picks. The crop stub reads answer in the same way.
    ContEditServices().OpenPictureFile = [&](QWidget*) { return file; };
    ContEditServices().CropPicture = [&](const TPicture&) {
        ++crops;
        return answer;
    };
    // A square picture needs no crop, so the question must not come up, and the crop rectangle is
    // the whole 20 by 20 image.
    d->PhotoLoadMIClick();
    EXPECT_EQ(crops, 0);
    EXPECT_TRUE(d->FContact->HasPicture());
    EXPECT_EQ(d->FContact->ImageCropRect(), QRect(0, 0, 20, 20));
    EXPECT_TRUE(d->PhotoSaveMI->isEnabled());
    EXPECT_TRUE(d->FPhotoChanged);

    file = WriteImage(QStringLiteral("wide.png"), 40, 20);
    // At 40 by 20 the picture must be cropped. The answer is still the empty rectangle, which
    // means cancelled, so the earlier photo stays with its rectangle.
    d->PhotoLoadMIClick();
    EXPECT_EQ(crops, 1);
    EXPECT_EQ(d->FContact->ImageCropRect(), QRect(0, 0, 20, 20)) << "a cancelled crop keeps the photo";
    // Takes the middle of the wide picture: 20 of 40 columns, starting at 10, over the full
    // height.
    answer = QRect(10, 0, 20, 20);
    d->PhotoLoadMIClick();
    EXPECT_EQ(d->FContact->ImageCropRect(), answer);

    file = Temp.path() + QStringLiteral("/broken.png");
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Begins like a PNG but cannot be decoded. Loading must throw before the contact is touched,
    // so the previous crop rectangle is still there afterwards.
    broken.write("\x89PNG not really");
    broken.close();
    EXPECT_THROW(d->PhotoLoadMIClick(), EVexaError);
    EXPECT_EQ(d->FContact->ImageCropRect(), answer);

    // The saved file holds the photo's own bytes.
    const QString saved = Temp.path() + QStringLiteral("/saved.png");
    ContEditServices().SavePictureFile = [&](QWidget*, const QString& Extension) {
        EXPECT_EQ(Extension, QStringLiteral("png"));
        return saved;
    };
    d->PhotoSaveMIClick();
    QFile back(saved);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // Compared byte by byte with the picture's file data, so saving must write those bytes out and
    // not encode the image again.
    EXPECT_EQ(back.readAll(), d->FContact->GetPicture()->FileData());

    d->PhotoClearMIClick();
    EXPECT_FALSE(d->FContact->HasPicture());
    EXPECT_FALSE(d->PhotoSaveMI->isEnabled());
}

TEST_F(ContEditGridTest, theWriteProtectionLeavesOnlySaveAndIgnoresOutsideTags) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Open(c->idItem());
    int asked = 0;
    ContEditServices().OpenPictureFile = [&](QWidget*) {
        ++asked;
        return QString();
    };
    d->ReadOnlyCB->click();
    // The popup handler works out the state of the menu items, so it runs before they are checked.
    d->PhotoPMPopup();
    EXPECT_FALSE(d->PhotoLoadMI->isEnabled());
    EXPECT_FALSE(d->PhotoClearMI->isEnabled());
    // Called directly although the menu item is disabled. The command has to check the protection
    // itself, and the file question must not appear.
    d->PhotoLoadMIClick();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(d->SelectTagsAC->isEnabled());
    EXPECT_TRUE(d->SelectTagsAC->isVisible());
    d->AddTag(QStringLiteral("outside"));
    EXPECT_FALSE(d->FContact->GetTags().contains(QStringLiteral("outside")));
    d->ReadOnlyCB->click();
    // The same tag as before, now with the protection lifted. That it is accepted here shows that
    // the protection caused the refusal above, and not the tag.
    d->AddTag(QStringLiteral("outside"));
    EXPECT_TRUE(d->FContact->GetTags().contains(QStringLiteral("outside")));
    EXPECT_TRUE(d->FModified);
}

TEST_F(ContEditGridTest, ctrlPPrintsTheStoredContact) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem());
    QList<qint64> printed;
    ContEditServices().QuickPrint = [&](qint64 ID) { printed << ID; };
    // Changes the name in the editor without storing it. The print command passes on just the ID,
    // so what is printed comes from the database, where the name is still Ann.
    Type(1, QStringLiteral("Changed"));
    d->QuickPrint->trigger();
    ASSERT_EQ(printed, QList<qint64>{c->idItem()});
    EXPECT_EQ(Read(c->idItem())->GetFieldByID(1), QStringLiteral("Ann")) << "unsaved changes are not printed";
}

TEST_F(ContEditGridTest, theNextContactAsksAndCancelNoAndYesBehave) {
    TContact* a = MakeContact(QStringLiteral("Ann"));
    TContact* b = MakeContact(QStringLiteral("Bob"));
    const qint64 idA = a->idItem(), idB = b->idItem();
    QList<qint64> opened;
    // Bob follows Ann, and every other request gives 0, which means there is no such contact. That
    // is why the command for the next one is enabled and the one for the previous is not.
    ContEditServices().NextContactID = [&](qint64 ID, bool Next) { return ID == idA && Next ? idB : 0; };
    // Records the ID instead of opening a second editor, so the test sees which contact was asked
    // for.
    ContEditServices().EditNext = [&](qint64 ID, qint64, qint32, TUndoStack*) { opened << ID; };

    TContEditDialog* d = Shown(idA);
    d->ViewNextUpdate();
    EXPECT_TRUE(d->ViewNext->isEnabled());
    EXPECT_FALSE(d->ViewPrev->isEnabled());
    d->ViewNextExecute(false);
    EXPECT_TRUE(Messages.isEmpty()) << "nothing before the first";
    EXPECT_TRUE(opened.isEmpty());

    // Makes the contact differ from what is stored, as the question about saving comes up just for
    // a changed contact.
    d->PersonalSGSetEditText(*d->PersonalSG, 1, RowOf(21), QStringLiteral("Acme"));
    ASSERT_TRUE(d->FModified);
    NextAnswer = IDCANCEL;
    d->ViewNextExecute(true);
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(d->isVisible());

    // With No the editor moves on to Bob and drops the company name. The page handed over is 1,
    // the one that was shown.
    NextAnswer = IDNO;
    d->ViewNextExecute(true);
    EXPECT_EQ(opened, QList<qint64>{idB});
    EXPECT_EQ(NextEditorPage, 1);
    EXPECT_TRUE(Read(idA)->GetFieldByID(21).isEmpty());

    NextEditorPage = -1;
    opened.clear();
    Messages.clear();
    // The first editor is finished, so a fresh one is opened for the third answer. The pointer is
    // assigned anew because the old one must not be used any longer.
    d = Shown(idA);
    d->PersonalSGSetEditText(*d->PersonalSG, 1, RowOf(21), QStringLiteral("Acme"));
    NextAnswer = IDYES;
    d->ViewNextExecute(true);
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(opened, QList<qint64>{idB});
    EXPECT_EQ(NextEditorPage, 1) << "the next editor opens on the same page";
    EXPECT_EQ(Read(idA)->GetFieldByID(21), QStringLiteral("Acme"));
    NextEditorPage = -1;
}

TEST_F(ContEditGridTest, deleteWithShiftDeletesOutrightAndDeleteFromTheTrashRestores) {
    TContact* a = MakeContact(QStringLiteral("Ann"));
    TContact* b = MakeContact(QStringLiteral("Bob"));
    const qint64 idA = a->idItem(), idB = b->idItem();
    // Looks the contact up in a list opened on the deleted items. Together with live it tells
    // three states apart: present, in the trash, and gone from both.
    auto inTrash = [&](qint64 ID) {
        TContactList trash(*DB, false, false, true);
        trash.Load(QString::number(ID));
        return trash.Count() > 0;
    };
    auto live = [&](qint64 ID) { return Read(ID) != nullptr; };

    TContEditDialog* d = Open(idA);
    // The argument true moves the contact to the trash, while false, used for Bob below, deletes
    // it outright. On a contact that is already in the trash, true restores it.
    d->DeleteBtnClick(true);
    EXPECT_FALSE(live(idA));
    EXPECT_TRUE(inTrash(idA));
    Dialog.reset();

    d = Open(idB);
    d->DeleteBtnClick(false);
    EXPECT_FALSE(live(idB));
    EXPECT_FALSE(inTrash(idB));
    Dialog.reset();

    // Built by hand and not with Open, because FDeleted has to be set before FormShow loads the
    // contact.
    Dialog = std::make_unique<TContEditDialog>(nullptr);
    // Dialog owns the editor through a unique_ptr. If the window also deleted itself on closing,
    // it would be freed twice.
    Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    Dialog->FDB = Main.get();
    Dialog->FidContact = idA;
    Dialog->FDeleted = true;
    Dialog->FormShow();
    ASSERT_TRUE(Dialog->DeleteBtn->isEnabled());
    Dialog->DeleteBtnClick(true);
    EXPECT_TRUE(live(idA));
    EXPECT_TRUE(Errors.isEmpty());
}

// ---- field commands ---------------------------------------------------------------------------

TEST_F(ContEditGridTest, theFieldCommandsNeedTheFieldDialogTheRightAndNoProtection) {
    // The module's own dialogs are there from the start.
    EXPECT_TRUE(bool(TContEditServices().FieldDialog));
    EXPECT_TRUE(bool(TContEditServices().FieldsDialog));
    // Both are emptied before the editor opens. The two commands and the frames' offer of a new
    // field must then be off.
    ContEditServices().FieldDialog = nullptr;
    ContEditServices().FieldsDialog = nullptr;
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Open(c->idItem());
    d->AddFieldUpdate();
    d->EditFieldsUpdate();
    EXPECT_FALSE(d->AddField->isEnabled());
    EXPECT_FALSE(d->EditFields->isEnabled());
    EXPECT_FALSE(d->FFieldFrames[2]->OfferNewField);
    Dialog.reset();
    // These stubs do nothing and report no change. That is enough here, since the commands depend
    // on whether a dialog is there and not on what it does.
    ContEditServices().FieldDialog = [](QWidget*, TBaseFieldList&, int&, int) { return false; };
    ContEditServices().FieldsDialog = [](QWidget*, TBaseFieldList&) { return false; };
    d = Open(c->idItem());
    d->AddFieldUpdate();
    d->EditFieldsUpdate();
    EXPECT_TRUE(d->AddField->isEnabled());
    EXPECT_TRUE(d->EditFields->isEnabled());
    EXPECT_TRUE(d->FFieldFrames[2]->OfferNewField);
    d->ReadOnlyCB->click();
    EXPECT_FALSE(d->AddField->isEnabled());
    EXPECT_FALSE(d->EditFields->isEnabled());
}

TEST_F(ContEditGridTest, framesAddAPhoneFieldAndAnInternetFieldThroughTheFieldDialog) {
    QList<int> presets;
    // Stands in for the field dialog: it notes the type asked for, adds one field, passes back its
    // position through Index and returns true as if confirmed. For a type other than phone it adds
    // a plain text field on purpose.
    ContEditServices().FieldDialog = [&](QWidget*, TBaseFieldList& Fields, int& Index, int DefaultType) {
        presets << DefaultType;
        auto& fields = static_cast<TContactFieldList&>(Fields);
        Index = int(fields.AddField(DefaultType == ftPhone ? QStringLiteral("Boat phone") : QStringLiteral("Blog"),
                                    DefaultType == ftPhone ? ftPhone : ftText));
        return true;
    };
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Shown(c->idItem());
    const int rows = d->PersonalSG->rowCount();
    TFFField* entry = nullptr;
    // The entry is passed by reference and comes back filled in. It must belong to the frame that
    // asked and have an editor at once, and the grid gains a row for it in front of groups and
    // notes.
    d->FrameFieldRequest(*d->FFieldFrames[2], entry);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Frame, d->FFieldFrames[2]);
    EXPECT_TRUE(entry->EditControl);
    TContactField* phone = d->FContacts->Fields().FindField(entry->ID);
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->GetFieldType(), ftPhone);
    EXPECT_EQ(d->PersonalSG->rowCount(), rows + 1);
    EXPECT_EQ(d->PersonalSG->FieldID(d->PersonalSG->rowCount() - 3), entry->ID);

    entry = nullptr;
    d->FrameFieldRequest(*d->FFieldFrames[1], entry);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Frame, d->FFieldFrames[1]);
    // The stub made this field as ftText, so the type found here was set afterwards by the editor.
    // A field added from this frame becomes an internet field whatever the dialog returned.
    EXPECT_EQ(d->FContacts->Fields().FindField(entry->ID)->GetFieldType(), ftInternet);
    EXPECT_EQ(presets, (QList<int>{ftPhone, ftInternet}));
    EXPECT_TRUE(d->FFieldsChanged);
}

TEST_F(ContEditGridTest, aHiddenAddressBlockIsShownWholeFromItsFrameMenu) {
    TContact* c = MakeContact(QStringLiteral("Ann"));
    TContEditDialog* d = Open(c->idItem());
    TFieldFrame* frame = d->FFieldFrames[3];
    int hidden = -1;
    // An entry with ParentID 0 is a block's head and not one of its lines. The search stops at the
    // first hidden head, which is enough to stand for the others.
    for (int i = 0; i < frame->FieldsCount() && hidden < 0; ++i)
        if (!frame->GetFields(i)->Visible && frame->GetFields(i)->ParentID == 0) hidden = i;
    // With every block already on the page there is nothing to bring back, so the test is skipped.
    if (hidden < 0) GTEST_SKIP() << "every address block is shown";
    const int head = frame->GetFields(hidden)->ID;
    frame->FieldMenuItemClick(hidden + 1);
    int lines = 0;
    for (int i = 0; i < frame->FieldsCount(); ++i) {
        const TFFField* e = frame->GetFields(i);
        if (e->ID != head && e->ParentID != head) continue;
        ++lines;
        EXPECT_TRUE(e->EditControl) << e->ID;
        EXPECT_TRUE(e->Visible) << e->ID;
    }
    // More than one entry shows that the loop met the block's lines besides its head. Otherwise
    // the checks above could pass on the head alone.
    EXPECT_GT(lines, 1);
    EXPECT_TRUE(d->FFieldsChanged);
}

TEST_F(ContEditGridTest, editingDefinitionsDropsDisabledFieldsAndKeepsARenamedChoice) {
    const qint32 choice = AddField(QStringLiteral("Choice"), ftComboBox, {QStringLiteral("A"), QStringLiteral("B")});
    const qint32 hobby = AddField(QStringLiteral("Hobby"), ftText);
    TContact* c = MakeContact(QStringLiteral("Ann"));
    c->SetFieldByID(choice, QStringLiteral("B"));
    Lists.back()->Store(false);
    ContEditServices().FieldDialog = [](QWidget*, TBaseFieldList&, int&, int) { return false; };
    ContEditServices().FieldsDialog = [&](QWidget*, TBaseFieldList& Fields) {
        auto& fields = static_cast<TContactFieldList&>(Fields);
        // The first choice changes from A to Z, while B, the contact's value, stays second. The
        // list must be refilled without losing the selected B.
        fields.FindField(choice)->SetValues({QStringLiteral("Z"), QStringLiteral("B")});
        fields.DeleteField(hobby, false, false);
        return true;
    };
    TContEditDialog* d = Shown(c->idItem());
    d->ShowPage(0);
    TFieldFrame* other = d->FFieldFrames[4];
    other->FieldMenuItemClick(other->IndexFieldWithID(choice) + 1);
    auto* combo = qobject_cast<QComboBox*>(other->FindFieldWithID(choice)->EditControl.data());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("B"));
    ASSERT_GE(RowOf(hobby), 0);
    d->EditFieldsBtnClick();
    // The combo box is the one fetched before the command, so its list must be updated in place
    // and not through a new widget.
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Z"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("B"));
    EXPECT_EQ(RowOf(hobby), -1);
    EXPECT_EQ(d->FindFrameField(hobby), nullptr);
    // Fields 90 and 99 must outlast the clearing of disabled fields; Hobby is the one that has to
    // go.
    EXPECT_NE(d->FindFrameField(90), nullptr);
    EXPECT_NE(d->FindFrameField(99), nullptr);
    EXPECT_EQ(d->PersonalSG->Cell(0, d->PersonalSG->rowCount() - 2), QStringLiteral("Groups"));
    EXPECT_FALSE(d->FDontChangeBack);
    EXPECT_TRUE(d->FFieldsChanged);
}

// ---- the crop dialog's cancel ------------------------------------------------------------------

TEST_F(ContEditGridTest, cancellingTheCropDialogGivesTheEmptyRectangle) {
    // Twice as wide as high, so the dialog has something to crop.
    TPicture wide;
    wide.SetImage(QImage(600, 300, QImage::Format_ARGB32));
    int clicks = 0;
    // Pressed from inside the dialog's own loop, as a user would.
    QTimer timer;
    timer.setInterval(20);
    // ExecutePicImpDialog does not return until its dialog closes, so the click must come from a
    // timer. It looks every 20 milliseconds until the dialog is visible, clicks once, stops, and
    // returns at once, because closing may change the list of windows being walked.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<TPicImpDialog*>(w); dialog && dialog->isVisible()) {
                ++clicks;
                dialog->CancelBtn->click();
                timer.stop();
                return;
            }
    });
    timer.start();
    EXPECT_EQ(ExecutePicImpDialog(wide), QRect());
    // Exactly one click shows that the empty rectangle came from cancelling and not from a call
    // that returned without showing the dialog.
    EXPECT_EQ(clicks, 1);
}

// ---- related items ----------------------------------------------------------------------------

namespace {

// Records what the editor asks of its related-items panel.
class TEditorRecordingLinksPanel : public TLinksPanel {
public:
    // The widget is given to Parent, which deletes it with its other children. The panel therefore
    // keeps a plain pointer and does not free it.
    explicit TEditorRecordingLinksPanel(QWidget* Parent) : FWidget(new QWidget(Parent)) {}
    QWidget* PanelWidget() override { return FWidget; }
    // Keeps just the addresses and whether the mail was asked for, which is what the test
    // compares. The other arguments are ignored.
    void LoadPanel(TVexaItem*, const QString& Emails, bool, bool LoadMessages, int) override {
        Loads << qMakePair(Emails, LoadMessages);
    }
    void DonePanel() override {}
    void PanelLanguageChanged() override {}
    bool PanelCountExact() const override { return true; }
    void SetPanelReadOnly(bool) override {}
    // Static, so it gathers the calls of every panel made by the factory and outlives them. A test
    // has to clear it before it starts counting.
    static inline QList<QPair<QString, bool>> Loads;

private:
    QWidget* FWidget;
};

} // namespace

TEST_F(ContEditGridTest, relatedItemsAreLoadedWithTheContactsAddressesAndTheMailOnlyOnTheirPage) {
    // The vector owns the panels and the editor gets plain pointers. It is declared outside the
    // factory so that the panels live until the editor is gone.
    std::vector<std::unique_ptr<TEditorRecordingLinksPanel>> panels;
    SetLinksPanelFactory([&](QWidget* Parent, TDB*) -> TLinksPanel* {
        panels.push_back(std::make_unique<TEditorRecordingLinksPanel>(Parent));
        return panels.back().get();
    });
    TEditorRecordingLinksPanel::Loads.clear();
    TContact* c = MakeContact(QStringLiteral("Ann"));
    // Stored in mixed case, while the panel must be asked for the address in small letters.
    c->SetFieldByID(5, QStringLiteral("Ann@Example.com"));
    Lists.back()->Store(false);
    TContEditDialog* d = Open(c->idItem());
    ASSERT_FALSE(TEditorRecordingLinksPanel::Loads.isEmpty());
    EXPECT_EQ(TEditorRecordingLinksPanel::Loads.last(), qMakePair(QStringLiteral("ann@example.com"), false));
    // Opening loaded the related items without the mail. Switching to their page has to load
    // again, this time with it.
    d->ShowPage(3);
    EXPECT_EQ(TEditorRecordingLinksPanel::Loads.last(), qMakePair(QStringLiteral("ann@example.com"), true));
    // The number of loads so far. Showing the same page a second time must leave it unchanged.
    const int loads = int(TEditorRecordingLinksPanel::Loads.size());
    d->ShowPage(3);
    EXPECT_EQ(TEditorRecordingLinksPanel::Loads.size(), loads) << "only a change to the page loads again";
    // The editor is destroyed while its panels still exist. The factory is then cleared, because
    // it refers to the local vector, which ends with this test.
    Dialog.reset();
    SetLinksPanelFactory({});
}
