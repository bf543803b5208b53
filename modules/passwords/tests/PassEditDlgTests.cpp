// The password entry editor over an embedded database: a new entry with
// and without a generated password, OK's rule, the closing question of Esc
// and the close box against Cancel, the notes limit (also in the modal
// window), a new entry in a group, the generator and masked copies, the
// masked in-place editor and links in values.
#include "modules/passwords/PassEditDlg.h"

#include "core/items/ItemOperations.h"
#include "core/items/PassEntry.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/Clipboard.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/passwords/PassClipboard.h"
#include "modules/passwords/PassFieldDlg.h"
#include "modules/passwords/PassFrm.h"
#include "modules/passwords/PassGenDlg.h"
#include "modules/passwords/tests/PassTestSupport.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "testing/TestSupport.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Runs the entry editor as a window over a test database, mostly by calling its methods and
// buttons, and then compares its cells and flags with what was stored. The ids are set first,
// FormShow fills the window from them, and then it is shown. A TPromptAnswerer has to exist before
// the step that asks a question, and modal dialogs are answered by callbacks registered before the
// call that opens them. Settings, clipboard and link hook are shared by the whole program, so the
// fixture puts them back around the tests. Windows that close themselves are held by a QPointer
// where a test still looks at them.
class PassEditDlgTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        vexapasstest::ResetPassGenSettings();
        // Texts are looked up by number. Tests compare prompts and rows with these strings, for
        // instance 191 with the closing question; a test that needs other numbers sets them
        // itself.
        SetLangTexts({{191, QStringLiteral("Save changes?")}, {628, QStringLiteral("Notes too long")},
                      {82, QStringLiteral("Confirm")}, {233, QStringLiteral("Groups")}});
        ClearClipboard();
    }
    void TearDown() override {
        Settings::Passwords::AutoGenerate.Reset();
        // The hooks set by tests capture local variables by reference, so they must not outlive
        // the test.
        TPasswordsForm::OpenLinkHook = nullptr;
        // A test that stops at a fatal assertion leaves its window behind, and it is deleted here
        // before the base class takes its turn. topLevelWidgets returns a list of its own, so
        // deleting inside the loop does not disturb the iteration.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<TPassEditDialog*>(w)) delete d;
        vexapasstest::ResetPassGenSettings();
        ClearClipboard();
        FormsDBTest::TearDown();
    }
    // A new editor window, filled; the window frees itself when closed.
    TPassEditDialog* Open(qint64 id = 0, qint64 group = 0) {
        // An id of 0 asks for a new entry. FormShow then gives FidPassEntry the new entry's own
        // id, before anything is stored; the group tests read it at that point.
        auto* d = new TPassEditDialog;
        d->FidPassEntry = id;
        d->FidGroup = group;
        d->FormShow();
        d->show();
        return d;
    }
    // Stores a title and the fixed password s3cr3t. Tests look for that password again to show
    // that a step left it alone, or that it was replaced.
    qint64 NewEntry(const QString& title) {
        TPassEntryList list(*DB);
        TPassEntry* e = list.AddNew();
        e->SetFieldByID(801, title);
        e->SetFieldByID(803, QStringLiteral("s3cr3t"));
        e->Store(false);
        return e->idItem();
    }
    // Rows can be added, moved and deleted, so a field's row is looked up by its id. -1 means that
    // the grid has no row for it, which is also how a test sees that a field was switched off.
    int RowOf(TPassEditDialog& d, qint32 field) {
        for (int r = 0; r < d.PersonalSG->rowCount(); ++r)
            if (d.FieldOfRow(r) == field) return r;
        return -1;
    }
    // Counts through a newly loaded list, so an entry that exists merely in an open editor is not
    // included.
    int StoredCount() {
        TPassEntryList list(*DB);
        list.LoadAll();
        return int(list.Count());
    }
};

TEST_F(PassEditDlgTest, aNewEntryGetsAGeneratedPasswordOnlyWithAutoGenerate) {
    for (const bool on : {true, false}) {
        Settings::Passwords::AutoGenerate = on;
        TPassEditDialog* d = Open();
        ASSERT_GE(d->FPasswordRow, 0);
        // A generated password fills the cell and makes isEmpty false, so the expected value is
        // the opposite of the setting.
        EXPECT_EQ(d->CellValue(d->FPasswordRow).isEmpty(), !on) << on;
        // With every value empty OK is disabled.
        EXPECT_EQ(d->OKBtn->isEnabled(), on) << on;
        // A password filled in on opening is no change by the user. One generated later on request
        // does count, as aGeneratedPasswordCountsAsAChange shows.
        EXPECT_FALSE(d->FModified);
        delete d;
    }
}

TEST_F(PassEditDlgTest, escAndTheCloseBoxAskWhileCancelDiscards) {
    Settings::Passwords::AutoGenerate = false;
    struct TCase {
        const char* Name;
        int How; // 0 Esc, 1 close box, 2 Cancel
        int Answer;
        bool Asked;
        bool Stored;
        bool Open;
    };
    // The last case has IDYES ready although no question is expected: if one came by mistake, the
    // entry would be stored and the stored count would give it away. The third case answers the
    // question itself with Cancel, which keeps the window open.
    const TCase cases[] = {{"Esc, No", 0, IDNO, true, false, false},
                           {"close box, Yes", 1, IDYES, true, true, false},
                           {"close box, Cancel", 1, IDCANCEL, true, false, true},
                           {"Cancel button", 2, IDYES, false, false, false}};
    for (const TCase& c : cases) {
        // Emptied for each case, so the count below is 0 or 1 whatever the cases before it stored.
        Exec(QStringLiteral("delete from PASSENTRIES"));
        QPointer<TPassEditDialog> d = Open();
        d->SetCellValue(d->FTitleRow, QStringLiteral("Bank"));
        EXPECT_TRUE(d->FModified) << c.Name;
        // Has to be there before the key or click, because the question comes up during that call.
        TPromptAnswerer answers;
        answers.AnswerButton(c.Answer);
        if (c.How == 0) QTest::keyClick(d.data(), Qt::Key_Escape);
        else if (c.How == 1) d->close();
        else d->CancelBtn->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(answers.Calls().size(), c.Asked ? 1u : 0u) << c.Name;
        // The count above has already reported a missing question; this guard keeps the index from
        // reading an empty list.
        if (c.Asked && !answers.Calls().empty()) {
            EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Save changes?"));
        }
        EXPECT_EQ(StoredCount(), c.Stored ? 1 : 0) << c.Name;
        // A hidden window and one that is already gone both count as closed. The delete after it
        // removes the window left open by the Cancel answer and does nothing on null.
        EXPECT_EQ(!d.isNull() && d->isVisible(), c.Open) << c.Name;
        delete d.data();
    }
}

TEST_F(PassEditDlgTest, notesOverTheLimitAskAndNoKeepsTheWindowOpen) {
    struct TCase {
        qsizetype Bytes;
        bool Asked;
    };
    // The two sides of the limit: 65535 bytes are stored without a question, 65536 is the first
    // size that asks.
    for (const TCase& c : {TCase{65535, false}, TCase{65536, true}}) {
        Exec(QStringLiteral("delete from PASSENTRIES"));
        TPassEditDialog* d = Open();
        d->SetCellValue(d->FTitleRow, QStringLiteral("Bank"));
        // The stored notes are the notes field's markup; the text is sized
        // so that the markup has exactly the wanted length.
        const auto htmlSize = [&](qsizetype n) {
            // The size is measured in UTF-8 bytes and an x takes one byte, so one more character
            // makes the markup one byte longer.
            d->NotesFrame->SetText(QString(n, u'x'));
            // Marks the notes as edited, as typing into them would.
            d->NotesMem->document()->setModified(true);
            return d->NotesFrame->GetText().toUtf8().size();
        };
        // htmlSize(1) - 1 is the markup around the text. If that were 400 bytes, one x would
        // measure 401, and n = 65535 - 401 + 1 = 65135 characters would give exactly 65535 bytes.
        qsizetype n = c.Bytes - htmlSize(1) + 1;
        qsizetype size = htmlSize(n);
        // Corrects the estimate if the surrounding markup changes with the length: a result 3
        // bytes too long makes n smaller by 3. Eight steps bound the search, and the assertion
        // below stops the test if the exact size was not reached.
        for (int step = 0; size != c.Bytes && step < 8; ++step) size = htmlSize(n += c.Bytes - size);
        ASSERT_EQ(size, c.Bytes);
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        // Store tells whether the entry was written. With the answer No it returns false, and the
        // table stays empty.
        EXPECT_EQ(d->Store(), !c.Asked);
        EXPECT_EQ(answers.Calls().size(), c.Asked ? 1u : 0u);
        EXPECT_EQ(StoredCount(), c.Asked ? 0 : 1);
        delete d;
    }
    // The modal window stays open after No too and reports no OK.
    Exec(QStringLiteral("delete from PASSENTRIES"));
    bool stillOpen = false;
    // Registered before EditPassEntryModal, which does not return until the dialog closes. The
    // callback therefore has to end with Cancel, which closes the window without a question.
    vexapasstest::WhenShown<TPassEditDialog>([&](TPassEditDialog& d) {
        d.SetCellValue(d.FTitleRow, QStringLiteral("Bank"));
        // 70000 characters are over the limit whatever the markup adds, so no exact size is worked
        // out here.
        d.NotesFrame->SetText(QString(70000, u'x'));
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        d.OKBtn->click();
        // Noted inside the callback, because the window is gone once the modal call returns.
        stillOpen = d.isVisible();
        d.CancelBtn->click();
    });
    EXPECT_FALSE(EditPassEntryModal(0, false, false, nullptr));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(StoredCount(), 0);
}

TEST_F(PassEditDlgTest, aNewEntryInAGroupTakesItsNameAndAccessAndAMemberRowOnlyWhenStored) {
    TPassGroupList groups(*DB);
    TPassGroup* g = groups.AddNew();
    g->SetTitle(QStringLiteral("Work"));
    g->SetAccess(5);
    groups.Store(false);
    // A member row links the group as idTask with the entry as idContact. The ids come back joined
    // by commas, so comparing with a single id also rules out a second member.
    const auto members = [&] {
        return DB->ReadFieldAsCommaString(QStringLiteral("select idContact from Assignees where idTask=") +
                                          QString::number(g->idItem()));
    };
    // The unsaved case comes first because both share the group: a member row written by the
    // stored case would make the check for no members fail.
    for (const bool store : {false, true}) {
        TPassEditDialog* d = Open(0, g->idItem());
        EXPECT_EQ(d->CellValue(d->FMembershRow), QStringLiteral("Work"));
        // The access is the group's 5 as soon as the editor opens, not only after a store.
        EXPECT_EQ(d->FPassEntry->Access(), 5u);
        const qint64 id = d->FidPassEntry;
        d->SetCellValue(d->FTitleRow, QStringLiteral("Mail"));
        if (store) {
            ASSERT_TRUE(d->Store());
            EXPECT_EQ(members(), QString::number(id));
        }
        delete d;
        if (!store) {
            EXPECT_TRUE(members().isEmpty());
        }
    }
}

TEST_F(PassEditDlgTest, aRefusedMemberRowLeavesNoEntryAndTheNextStoreWritesItAgain) {
    // Made before any statement is prepared: prepared statements keep the
    // triggers they were made with.
    Exec(QStringLiteral("create table PASS_TEST_GATE (CLOSED smallint)"));
    Exec(QStringLiteral("create exception PASS_TEST_REFUSED 'member refused'"));
    // The trigger refuses a member row while the gate table holds any row. One insert and one
    // delete thus switch the failure on and off, without touching the schema while statements are
    // prepared.
    Exec(QStringLiteral("create trigger PASS_TEST_REFUSE for ASSIGNEES before insert as begin "
                                                  "if (exists(select 1 from PASS_TEST_GATE)) then exception "
                                                  "PASS_TEST_REFUSED; end"));
    TPassGroupList groups(*DB);
    TPassGroup* g = groups.AddNew();
    g->SetTitle(QStringLiteral("Work"));
    groups.Store(false);
    // The gate is closed after the group has been stored, so the refusal is left for the editor's
    // own store.
    Exec(QStringLiteral("insert into PASS_TEST_GATE (CLOSED) values (1)"));
    TPassEditDialog* d = Open(0, g->idItem());
    const qint64 id = d->FidPassEntry;
    d->SetCellValue(d->FTitleRow, QStringLiteral("Mail"));
    // Counts by the id the editor gave its new entry, so it can be asked before and after a store,
    // whether the row exists or not.
    const auto rows = [&] {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from PASSENTRIES where IDPASSENTRY=:P0"), id);
    };
    // The error has to reach the caller, and the entry has to be undone together with the refused
    // member row. An entry written on its own would be left outside the group it was made for.
    EXPECT_ANY_THROW(d->Store());
    EXPECT_EQ(rows(), 0) << "the entry went back with its member row";
    // The failed store has to end its transaction too, or the next one would start inside it.
    EXPECT_FALSE(DB->InTransaction(1));
    Exec(QStringLiteral("delete from PASS_TEST_GATE"));
    // The same editor stores again. After the failure it must still take its entry as unwritten;
    // if it believed the row was there, nothing would be inserted.
    ASSERT_TRUE(d->Store());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(DB->ReadFieldAsCommaString(QStringLiteral("select idContact from Assignees where idTask=") +
                                         QString::number(g->idItem())),
              QString::number(id));
    delete d;
}

TEST_F(PassEditDlgTest, aGeneratedPasswordCountsAsAChange) {
    const qint64 id = NewEntry(QStringLiteral("Bank"));
    TPassEditDialog* d = Open(id);
    EXPECT_FALSE(d->FModified);
    // The generator is a modal dialog, so the callback that accepts it is registered before the
    // button's handler runs.
    vexapasstest::WhenShown<TPassGenDlg>([](TPassGenDlg& g) { g.accept(); });
    d->PassGenBtnClick();
    EXPECT_NE(d->CellValue(d->FPasswordRow), QStringLiteral("s3cr3t"));
    EXPECT_TRUE(d->FModified);
    delete d;
}

TEST_F(PassEditDlgTest, aNameDoubleClickCopiesMaskedValuesAsSecrets) {
    const qint64 id = NewEntry(QStringLiteral("Bank"));
    TPassEditDialog* d = Open(id);
    // A copied secret carries an extra clipboard format with the value secret. mimeData may be
    // null, hence the test before it is read.
    const auto hint = [] {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        return m && m->data(ClipboardSecretHintFormat) == "secret";
    };
    // Column 0 is the name cell, where a double click copies the row's value. In column 1 a double
    // click opens the value's link, as linksInValuesUseHttpsAndOnlyTheURLRowTakesABareHost shows.
    d->FieldsDblClick(d->FPasswordRow, 0);
    EXPECT_EQ(GetClipboardText(), QStringLiteral("s3cr3t"));
    EXPECT_TRUE(hint());
    // Copied after the password on purpose: the mark of the earlier copy must not stay on the
    // clipboard with an ordinary value.
    d->FieldsDblClick(d->FTitleRow, 0);
    EXPECT_EQ(GetClipboardText(), QStringLiteral("Bank"));
    EXPECT_FALSE(hint());
    // A row whose definition is masked is a secret too, wherever it stands.
    const int row = d->FLoginRow;
    ASSERT_GE(row, 0);
    // The name cell keeps the definition's masked flag under Qt::UserRole + 2. Setting it turns
    // the user name row into a secret one without a new definition.
    d->PersonalSG->item(row, 0)->setData(Qt::UserRole + 2, true);
    // -2 equals no row, so the row is no longer taken for the user name row and the masked flag
    // alone has to make it a secret.
    d->FLoginRow = -2;
    d->SetCellValue(row, QStringLiteral("pin 1234"));
    d->FieldsDblClick(row, 0);
    EXPECT_TRUE(hint());
    delete d;
}

TEST_F(PassEditDlgTest, theMaskedEditorAndTheMaskButton) {
    Settings::Passwords::ShowPassword = false;
    const qint64 id = NewEntry(QStringLiteral("Bank"));
    TPassEditDialog* d = Open(id);
    d->PersonalSG->setCurrentCell(d->FPasswordRow, 1);
    // Opens the in-place editor at once, so the editor can then be found by its object name among
    // the grid's descendants.
    d->PersonalSG->editItem(d->PersonalSG->item(d->FPasswordRow, 1));
    auto* edit = d->PersonalSG->findChild<QLineEdit*>(QStringLiteral("PassEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // A copy of the icon, kept because the click is about to replace the button's own.
    const QIcon masked = d->MaskBtn->icon();
    // The cell editor is already open at this point, so the click has to change it as well as the
    // setting; otherwise it would stay masked until it was opened again.
    d->MaskBtnClick();
    EXPECT_TRUE(Settings::Passwords::ShowPassword);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    // The button shows what a click does next.
    EXPECT_FALSE(d->MaskBtn->icon().isNull());
    // QIcon has no comparison operator, so the cache keys show that the picture changed.
    EXPECT_NE(d->MaskBtn->icon().cacheKey(), masked.cacheKey());
    delete d;
}

TEST_F(PassEditDlgTest, theRowButtonsShowAPictureOrTheirWholeCaption) {
    TPassEditDialog* d = Open(NewEntry(QStringLiteral("Bank")));
    QApplication::processEvents();
    for (QToolButton* b : {d->PassGenBtn, d->MaskBtn}) {
        SCOPED_TRACE(b->objectName().toStdString());
        ASSERT_TRUE(b->isVisible());
        // A button passes with a picture and the icon-only style, or with a caption narrower than
        // itself. A caption that is cut off, with no picture in its place, fails.
        const bool pictured = b->toolButtonStyle() == Qt::ToolButtonIconOnly && !b->icon().isNull();
        const bool captioned = b->fontMetrics().horizontalAdvance(b->text()) < b->width();
        EXPECT_TRUE(pictured || captioned) << b->width();
    }
    // Side by side in the password's cell, not over each other.
    EXPECT_FALSE(d->PassGenBtn->geometry().intersects(d->MaskBtn->geometry()));
    const QRect cell = d->PersonalSG->visualRect(d->PersonalSG->model()->index(d->FPasswordRow, 1));
    EXPECT_TRUE(cell.contains(d->PassGenBtn->geometry()));
    EXPECT_TRUE(cell.contains(d->MaskBtn->geometry()));
    delete d;
}

// The title's rich editor floats over its cell, which is the current row's:
// none of the row's highlight, and so none of the cell's own text, shows
// through the editor's margins.
TEST_F(PassEditDlgTest, theTitleEditorCoversItsCell) {
    TPassEditDialog* d = Open(NewEntry(QStringLiteral("Bank account")));
    d->PersonalSG->setCurrentCell(d->FTitleRow, 1);
    // The title's editor may not exist yet when the row becomes current, so the test waits for it,
    // for 5000 at the longest, and checks the pointer before its visibility.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return d->FTitleEditor && d->FTitleEditor->isVisible(); }, 5000));
    QTextEdit* edit = d->FTitleEditor->RichViewEdit();
    // Moving the cursor to the end drops any selection. Selected text is painted in the highlight
    // colour as well and would be counted below by mistake.
    QTextCursor end = edit->textCursor();
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    const QColor highlight = d->PersonalSG->palette().color(QPalette::Highlight);
    // grab paints the viewport together with its child widgets, so the image shows the editor
    // lying over the cell.
    const QImage shot = d->PersonalSG->viewport()->grab().toImage();
    const QRect editor = d->FTitleEditor->geometry();
    int highlighted = 0;
    // bottom and right of a QRect still belong to the rectangle, hence <= in both loops.
    for (int y = editor.top(); y <= editor.bottom(); ++y)
        for (int x = editor.left(); x <= editor.right(); ++x)
            highlighted += QColor(shot.pixel(x, y)) == highlight ? 1 : 0;
    EXPECT_EQ(highlighted, 0);
    delete d;
}

TEST_F(PassEditDlgTest, linksInValuesUseHttpsAndOnlyTheURLRowTakesABareHost) {
    const qint64 id = NewEntry(QStringLiteral("Bank"));
    TPassEditDialog* d = Open(id);
    const int url = RowOf(*d, 805);
    const int user = RowOf(*d, 802);
    ASSERT_GE(url, 0);
    ASSERT_GE(user, 0);
    // Both rows get the same text, so it is the row and not the value that decides whether a bare
    // host becomes a link.
    d->SetCellValue(url, QStringLiteral("example.org"));
    d->SetCellValue(user, QStringLiteral("example.org"));
    EXPECT_EQ(d->LinkOfRow(url), QStringLiteral("https://example.org"));
    EXPECT_TRUE(d->LinkOfRow(user).isEmpty());
    EXPECT_TRUE(d->LinkOfRow(d->FPasswordRow).isEmpty()) << "a secret is no link";
    QString opened;
    // The hook takes the link in place of the usual opening, so the test sees the exact address
    // handed over.
    TPasswordsForm::OpenLinkHook = [&](const QString& t) { opened = t; };
    d->FieldsDblClick(url, 1);
    EXPECT_EQ(opened, QStringLiteral("https://example.org"));
    delete d;
}

} // namespace

namespace {

TEST_F(PassEditDlgTest, deleteGoesToTheTrashOrForGoodWithShiftAndRestoresFromTheTrash) {
    const qint64 a = NewEntry(QStringLiteral("A"));
    const qint64 b = NewEntry(QStringLiteral("B"));
    Settings::Trash::Enabled = true;
    // There is no delete here: the handler closes the window, which then frees itself.
    Open(a)->DeleteBtnClick(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(IsItemDeleted(*DB, a));
    // true stands for the Shift key. The entry is gone at once and ItemExists fails, whereas the
    // one deleted without it still exists and is marked as deleted.
    Open(b)->DeleteBtnClick(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ItemExists(*DB, b));
    // Opened from the trash, the button restores.
    auto* d = new TPassEditDialog;
    d->FidPassEntry = a;
    // Has to be set before FormShow, which is why this window is not made with Open.
    d->FDeleted = true;
    d->FormShow();
    d->show();
    // The same call as for the first entry, but on a window opened from the trash, where it takes
    // the deletion back.
    d->DeleteBtnClick(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsItemDeleted(*DB, a));
    Settings::Trash::Enabled.Reset();
}

TEST_F(PassEditDlgTest, theCustomStatusIsOfferedOnlyWhereCustomAccessIsInUse) {
    const qint64 id = NewEntry(QStringLiteral("A"));
    quint64 read = 0, write = 0;
    // Both masks are read first and put back at the end. The loop changes the read mask and passes
    // the write mask through as it was.
    Main->GetNewItemAccess(read, write);
    // No bits and all bits are not custom access; 6, which is binary 110, is neither and stands
    // for a chosen set.
    for (const quint64 mask : {quint64(0), ~quint64(0), quint64(6)}) {
        Main->SetNewItemAccess(mask, write);
        TPassEditDialog* d = Open(id);
        // findData returns the index of the item that carries the value 2, or -1 if the box has
        // none, so >= 0 means that it is offered.
        EXPECT_EQ(d->StatusCB->findData(2) >= 0, mask == 6) << mask;
        delete d;
    }
    Main->SetNewItemAccess(read, write);
}


// The add-field dialog answers as the user would: a name typed (or a listed
// field picked) and a kind.
struct TFieldAnswer {
    // With Pick set this has to be the exact text of an entry in the dialog's list; otherwise it
    // is typed in as a new name.
    QString Name;
    // The index in the dialog's type box. The tests use 0 for a plain field and 1 for a masked
    // one.
    int Kind = 0;
    bool Pick = false;
};

// Registers the answer before the dialog opens and returns at once. The answer is captured by
// copy, because the callback runs after this function has ended. Every path ends with a click on
// OK or Cancel, as a dialog left open would block the test; Cancel is used when OK is disabled,
// since a click on a disabled button does nothing.
void AnswerFieldDialog(const TFieldAnswer& Answer) {
    vexauitest::Once<TPassFieldDialog>([Answer](TPassFieldDialog* d) {
        if (Answer.Pick) {
            const int item = d->NameCB->findText(Answer.Name);
            // The name is not in the list. Cancelling lets the caller's own checks fail, where
            // going on would pick nothing.
            if (item < 0) {
                d->CancelBtn->click();
                return;
            }
            d->NameCB->setCurrentIndex(item);
            // A combo box emits activated for a user's choice but not for setCurrentIndex, so the
            // handler of the pick is called directly.
            d->NameCBSelect(item);
        } else if (!d->NameCB->isHidden()) {
            d->NameCB->setEditText(Answer.Name);
        } else {
            // Where the dialog hides its name list, the plain edit takes the name.
            d->NameEd->setText(Answer.Name);
        }
        d->TypeCB->setCurrentIndex(Answer.Kind);
        (d->OKBtn->isEnabled() ? d->OKBtn : d->CancelBtn)->click();
    });
}

// Adds a look at the stored field definitions to the editor's fixture. Definitions are kept apart
// from the entries and their values, so a field that was added, renamed or switched off is checked
// on its own and the value is checked through the entry.
class PassEditFieldsTest : public PassEditDlgTest {
protected:
    void TearDown() override { PassEditDlgTest::TearDown(); }
    // The stored definition of a name, with its kind.
    const TPassEntryField* StoredField(TPassEntryFieldList& fields, const QString& name) {
        // Loads the definitions again at each call, so the answer follows the latest store. One
        // that exists but is switched off counts as missing. The result points into fields, so
        // that list has to live as long as the pointer is used.
        fields.LoadAll();
        const qsizetype at = fields.IndexOfFieldByName(name);
        return at >= 0 && fields.Get(at)->Enabled() > 0 ? fields.Get(at) : nullptr;
    }
};

TEST_F(PassEditFieldsTest, anAddedFieldIsARowAboveTheGroupsAndIsStoredWithItsValueAndKind) {
    const qint64 id = NewEntry(QStringLiteral("Bank"));
    TPassEditDialog* d = Open(id);
    // The groups row is the grid's last row. A new field takes its place and pushes it down by
    // one: with the groups in row 5, the field becomes row 5 and the groups row 6.
    const int groupsRow = d->FMembershRow;
    AnswerFieldDialog({QStringLiteral("PIN"), 1});
    d->AddFieldExecute();
    ASSERT_EQ(d->FMembershRow, groupsRow + 1);
    // Adding a field leaves its row current, so currentRow finds it without a search by name.
    const int row = d->PersonalSG->currentRow();
    EXPECT_EQ(row, groupsRow) << "the new row sits where the groups row was";
    EXPECT_EQ(d->PersonalSG->item(row, 0)->text(), QStringLiteral("PIN"));
    EXPECT_TRUE(d->RowMasked(row));
    EXPECT_TRUE(d->FFieldsChanged);
    d->SetCellValue(row, QStringLiteral("4711"));
    ASSERT_TRUE(d->Store());
    TPassEntryFieldList fields(*DB);
    const TPassEntryField* pin = StoredField(fields, QStringLiteral("PIN"));
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(pin->Masked());
    TPassEntryList list(*DB);
    list.Load(QString::number(id));
    ASSERT_EQ(list.Count(), 1);
    // The value is read under the id of the stored definition, so both have to agree on the id the
    // new field got.
    EXPECT_EQ(list.Get(0)->GetFieldByID(pin->idField()), QStringLiteral("4711"));
    EXPECT_EQ(list.Get(0)->GetFieldByID(803), QStringLiteral("s3cr3t")) << "the other values keep their fields";
    delete d;
}

TEST_F(PassEditFieldsTest, editingNameAndKindTogetherChangesTheRowsOwnDefinition) {
    const qint64 id = NewEntry(QStringLiteral("Bank"));
    TPassEditDialog* d = Open(id);
    AnswerFieldDialog({QStringLiteral("Account"), 0});
    d->AddFieldExecute();
    d->SetCellValue(d->PersonalSG->currentRow(), QStringLiteral("12-34"));
    ASSERT_TRUE(d->Store());
    delete d;
    {
        // Another definition already carries the new name.
        TPassEntryFieldList fields(*DB);
        fields.LoadAll();
        // A second, plain definition named Number. After the renaming two definitions share that
        // name, so a change that looked its target up by name could hit the wrong one.
        fields.AddField(QStringLiteral("Number"), 0);
        fields.Store(false);
    }
    d = Open(id);
    int row = -1;
    // Stops before the groups row, which is not a field.
    for (int r = 0; r < d->FMembershRow; ++r)
        if (d->PersonalSG->item(r, 0)->text() == QStringLiteral("Account")) row = r;
    ASSERT_GE(row, 0);
    // The definition's id before the edit. The checks below go by it, because the name is no
    // longer unique.
    const qint32 own = d->FieldOfRow(row);
    d->PersonalSG->setCurrentCell(row, 1);
    AnswerFieldDialog({QStringLiteral("Number"), 1});
    d->EditFieldExecute();
    EXPECT_EQ(d->FieldOfRow(row), own) << "the row keeps its definition";
    EXPECT_TRUE(d->RowMasked(row));
    ASSERT_TRUE(d->Store());
    delete d;
    TPassEntryFieldList fields(*DB);
    fields.LoadAll();
    const TPassEntryField* mine = fields.FindField(own);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->Masked()) << "the kind went to the row's own definition";
    EXPECT_EQ(mine->GetName(), QStringLiteral("Number"));
    // Skips the row's own definition and looks at any other with the same name, whose kind must
    // still be plain.
    for (qsizetype i = 0; i < fields.Count(); ++i)
        if (fields.Get(i)->idField() != own && fields.Get(i)->GetName() == QStringLiteral("Number"))
            EXPECT_FALSE(fields.Get(i)->Masked()) << "the other definition is untouched";
    TPassEntryList list(*DB);
    list.Load(QString::number(id));
    // The value is stored under the id and not under the name, so it has to survive the renaming.
    EXPECT_EQ(list.Get(0)->GetFieldByID(own), QStringLiteral("12-34"));
}

TEST_F(PassEditFieldsTest, titleAndPasswordRowsCannotBeDeletedAndADeletedFieldAsksWhenValuesExist) {
    const qint64 id = NewEntry(QStringLiteral("Bank"));
    TPassEditDialog* d = Open(id);
    for (const qint32 field : {801, 803}) {
        // The button follows the current row, so the row is selected before the button is checked.
        d->PersonalSG->setCurrentCell(RowOf(*d, field), 1);
        EXPECT_FALSE(d->DelFieldBtn->isEnabled()) << field;
    }
    AnswerFieldDialog({QStringLiteral("PIN"), 1});
    d->AddFieldExecute();
    d->SetCellValue(d->PersonalSG->currentRow(), QStringLiteral("4711"));
    ASSERT_TRUE(d->Store());
    delete d;

    d = Open(id);
    int pinRow = -1;
    for (int r = 0; r < d->FMembershRow; ++r)
        if (d->PersonalSG->item(r, 0)->text() == QStringLiteral("PIN")) pinRow = r;
    ASSERT_GE(pinRow, 0);
    // The count with the PIN row still present is the base for both answers: No leaves it as it
    // is, Yes makes it one less.
    const int rows = d->PersonalSG->rowCount();
    d->PersonalSG->setCurrentCell(pinRow, 1);
    ASSERT_TRUE(d->DelFieldBtn->isEnabled());
    {
        // A value exists: the question comes, and No keeps the row.
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        d->DelFieldBtnClick();
        EXPECT_EQ(answers.Calls().size(), 1u);
        EXPECT_EQ(d->PersonalSG->rowCount(), rows);
    }
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        d->DelFieldBtnClick();
        EXPECT_EQ(d->PersonalSG->rowCount(), rows - 1);
        EXPECT_GE(d->FPasswordRow, 0);
        // The remembered row numbers have to move up with the rows. The groups row was the last
        // one at rows - 1 and is now at rows - 2, so with 8 rows it goes from 7 to 6.
        EXPECT_EQ(d->FMembershRow, rows - 2);
    }
    ASSERT_TRUE(d->Store());
    delete d;
    TPassEntryFieldList fields(*DB);
    // Null covers a definition that was removed as well as one that was merely switched off.
    EXPECT_EQ(StoredField(fields, QStringLiteral("PIN")), nullptr);
    TPassEntryList list(*DB);
    list.Load(QString::number(id));
    EXPECT_EQ(list.Get(0)->GetFieldByID(803), QStringLiteral("s3cr3t"));
    EXPECT_EQ(list.Get(0)->GetFieldByID(801), QStringLiteral("Bank"));
}

TEST_F(PassEditFieldsTest, movingARowCarriesItsMarkerAndIsStoredAsTheFieldOrder) {
    const qint64 id = NewEntry(QStringLiteral("Bank"));
    TPassEditDialog* d = Open(id);
    const int password = d->FPasswordRow;
    // There has to be a row above the password, or the move below would have nowhere to go.
    ASSERT_GT(password, 0);
    d->PersonalSG->setCurrentCell(0, 1);
    EXPECT_FALSE(d->MoveUpBtn->isEnabled());
    // The last field row cannot move down, because the row below it is the groups row, which keeps
    // its place at the end.
    d->PersonalSG->setCurrentCell(d->FMembershRow - 1, 1);
    EXPECT_FALSE(d->MoveDownBtn->isEnabled());
    d->PersonalSG->setCurrentCell(password, 1);
    // -1 moves the row up by one. The marker FPasswordRow has to go along, since the generator,
    // the mask button and the secret copy all find the password through it.
    d->MoveRow(-1);
    EXPECT_EQ(d->FPasswordRow, password - 1);
    EXPECT_EQ(d->PersonalSG->currentRow(), password - 1);
    EXPECT_EQ(d->CellValue(d->FPasswordRow), QStringLiteral("s3cr3t"));
    EXPECT_TRUE(d->FFieldsMoved);
    ASSERT_TRUE(d->Store());
    delete d;
    // A new editor builds its rows from what was stored, so the password stands one row higher if
    // the order was saved.
    d = Open(id);
    EXPECT_EQ(d->FPasswordRow, password - 1) << "the order was stored";
    EXPECT_EQ(d->CellValue(d->FPasswordRow), QStringLiteral("s3cr3t"));
    delete d;
}

TEST_F(PassEditFieldsTest, aSwitchedOffFieldIsPickedAgainFromTheList) {
    // The built-in fields are named by the language texts.
    SetLangTexts({{805 + 6050, QStringLiteral("Web address")}, {233, QStringLiteral("Groups")}});
    const qint64 id = NewEntry(QStringLiteral("Bank"));
    TPassEditDialog* d = Open(id);
    const int url = RowOf(*d, 805);
    ASSERT_GE(url, 0);
    d->PersonalSG->setCurrentCell(url, 1);
    d->DelFieldBtnClick();
    ASSERT_TRUE(d->Store());
    delete d;
    d = Open(id);
    EXPECT_LT(RowOf(*d, 805), 0);
    // The switched-off definition is still found by its id. Its name is language text 805 + 6050 =
    // 6855, which is the caption the list offers for picking.
    const QString name = d->FPassEntry->Fields().FindField(805)->GetName();
    AnswerFieldDialog({name, 0, true});
    ASSERT_EQ(name, QStringLiteral("Web address"));
    d->AddFieldExecute();
    EXPECT_GE(RowOf(*d, 805), 0) << "the definition is enabled again under its own id";
    delete d;
}
} // namespace

// ---- The editor's frames, bounds, keys and site icon ----------------------------------------

TEST_F(PassEditDlgTest, theWindowRemembersItsBoundsAndTheGridHeight) {
    // Bounds and state are set before the editor opens, because it takes its size from them.
    Settings::Layout::SetWindowBounds(QStringLiteral("PassEdit"), QRect(20, 30, 500, 500));
    Settings::Layout::PassEditMaximized = false;
    TPassEditDialog* d = Open();
    EXPECT_EQ(d->size(), QSize(500, 500));
    d->resize(520, 540);
    // The new size is remembered by the resizing itself, while the window is still open.
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("PassEdit")).size(), QSize(520, 540));
    // A size beyond the screen is not remembered.
    const QSize screen = d->screen()->size();
    // Fifty pixels more than the screen in both directions. The last fitting size, 520 by 540, has
    // to stay remembered.
    d->resize(screen.width() + 50, screen.height() + 50);
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("PassEdit")).size(), QSize(520, 540));
    d->resize(520, 540);
    QCoreApplication::processEvents();
    // Measured at the normal size and before the window is deleted; the stored value is compared
    // afterwards, when whatever the closing window writes is in place.
    const int grid = d->PersonalSG->height();
    delete d;
    EXPECT_EQ(int(Settings::Layout::PassEditGridHeight), grid);
    EXPECT_FALSE(Settings::Layout::PassEditMaximized);
    Settings::Layout::PassEditGridHeight.Reset();
}

TEST_F(PassEditDlgTest, tagsShowInTheStripAndATagChangeCountsUnlessReadOnly) {
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Bank"));
    e->SetTags(QStringLiteral("home"));
    e->Store(false);
    TPassEditDialog* d = Open(e->idItem());
    EXPECT_FALSE(d->ForTagsPan->isHidden());
    // Showing the stored tags on opening must not count as a change.
    EXPECT_FALSE(d->FModified);
    d->AddTag(QStringLiteral("work"));
    EXPECT_TRUE(d->FModified);
    ASSERT_TRUE(d->Store());
    TPassEntryList stored(*DB);
    stored.Load(QString::number(e->idItem()));
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_TRUE(stored.Get(0)->GetTags().contains(QStringLiteral("work")));
    delete d;
    // With the read-only box ticked no tag is added and the picker is off.
    d = Open(e->idItem());
    d->ReadOnlyCB->click();
    // Ticking the box may itself set the flag. Clearing it here shows that the refused tag did not
    // set it.
    d->FModified = false;
    d->AddTag(QStringLiteral("more"));
    EXPECT_FALSE(d->FPassEntry->GetTags().contains(QStringLiteral("more")));
    EXPECT_FALSE(d->FModified);
    EXPECT_FALSE(d->SelectTagsAC->isEnabled());
    delete d;
}

TEST_F(PassEditDlgTest, thePageButtonsSwitchPagesAndTheLinksPageLoadsTheEntry) {
    TPassEditDialog* d = Open(NewEntry(QStringLiteral("Bank")));
    EXPECT_TRUE(d->MainTabBtn->isChecked());
    EXPECT_EQ(d->PassEntryEditPC->currentWidget(), d->PersonalTS);
    d->ReferencesTabBtn->click();
    // The buttons and the pages are separate widgets, so both the shown page and the checked state
    // are tested after a click.
    EXPECT_EQ(d->PassEntryEditPC->currentWidget(), d->ReferencesTS);
    EXPECT_TRUE(d->ReferencesTabBtn->isChecked());
    EXPECT_FALSE(d->MainTabBtn->isChecked());
    d->MainTabBtn->click();
    EXPECT_EQ(d->PassEntryEditPC->currentWidget(), d->PersonalTS);
    // The notes are the shared rich-text field; a #tag typed there joins.
    EXPECT_EQ(d->NotesMem, d->NotesFrame->RichViewEdit());
    delete d;
}

TEST_F(PassEditDlgTest, ctrlPPrintsTheEntryThroughTheQuickPrintAndF7ReportsTheSpelling) {
    // The test shell collects print requests in Printed, where the entry's id and the view mode
    // can be read back.
    vexapasstest::TTestMainWindow shell(Main.get());
    TMainForm* main = shell.Form.get();
    const std::vector<TShellReportRequest>& printed = shell.Printed;
    const qint64 id = NewEntry(QStringLiteral("Bank"));
    TPassEditDialog* d = Open(id);
    ASSERT_EQ(d->QuickPrint->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    QTest::keyClick(d, Qt::Key_P, Qt::ControlModifier);
    // A shortcut needs an active window, which a test run may not provide. The action is then
    // triggered directly, so the shortcut itself is checked by its key sequence above.
    if (printed.empty()) d->QuickPrint->trigger();
    // Without a connection the main window may pass on no request, so the print checks are left
    // out then.
    if (main->Connected()) {
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].ViewMode, 6);
        EXPECT_EQ(printed[0].IDs, QString::number(id));
        EXPECT_TRUE(printed[0].QuickPrint);
    }
    // F7 on notes without a misspelt word: the finished message.
    SetLangTexts({{733, QStringLiteral("Spelling done")}, {720, QStringLiteral("Spelling")}});
    d->NotesFrame->SetText(QStringLiteral("the"));
    // The spelling check ends with a message box, so the answer has to be ready before F7 is
    // pressed.
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    QTest::keyClick(d, Qt::Key_F7);
    ASSERT_EQ(answers.Calls().size(), 1u);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Spelling done"));
    delete d;
}

TEST_F(PassEditDlgTest, theTitleAndUserNameRowsEditInTheirOwnEditorsWithCompletion) {
    // The names cover the rules of the completion: alice with and without blanks has to appear
    // once, Albert has to be found in spite of its capital, and bob must not answer to AL.
    for (const char* name : {"alice", "Albert", " alice ", "bob"}) {
        TPassEntryList list(*DB);
        TPassEntry* e = list.AddNew();
        e->SetFieldByID(801, QStringLiteral("x"));
        e->SetFieldByID(PassFieldUserName, QString::fromLatin1(name));
        e->Store(false);
    }
    Settings::Passwords::AutoGenerate = false;
    TPassEditDialog* d = Open();
    ASSERT_GE(d->FTitleRow, 0);
    ASSERT_GE(d->FLoginRow, 0);
    // The completion: distinct trimmed names, sorted, by lower-case prefix.
    EXPECT_EQ(d->UsernameCompletions(QStringLiteral("AL")), (QStringList{QStringLiteral("Albert"), QStringLiteral("alice")}));
    EXPECT_EQ(d->UsernameCompletions(QStringLiteral("b")), QStringList{QStringLiteral("bob")});
    d->PersonalSG->setCurrentCell(d->FLoginRow, 1);
    TTagEditFrame* login = d->EmbeddedEditor(d->FLoginRow);
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->isHidden());
    // The cell itself must not be editable, or the grid could open its ordinary editor besides the
    // embedded one.
    EXPECT_FALSE(d->PersonalSG->item(d->FLoginRow, 1)->flags() & Qt::ItemIsEditable);
    login->SetText(QStringLiteral("carol"));
    // Marks the text as changed by the user, as typing would, so that leaving the row has
    // something to write back.
    login->RichViewEdit()->document()->setModified(true);
    // Leaving the row writes the text back into the cell.
    d->PersonalSG->setCurrentCell(d->FPasswordRow, 1);
    EXPECT_TRUE(login->isHidden());
    EXPECT_EQ(d->CellValue(d->FLoginRow), QStringLiteral("carol"));
    EXPECT_TRUE(d->FModified);
    // Page Down and Page Up in an embedded editor: the last and the first row.
    d->PersonalSG->setCurrentCell(d->FTitleRow, 1);
    TTagEditFrame* title = d->EmbeddedEditor(d->FTitleRow);
    ASSERT_NE(title, nullptr);
    QTest::keyClick(title->RichViewEdit(), Qt::Key_PageDown);
    EXPECT_EQ(d->PersonalSG->currentRow(), d->PersonalSG->rowCount() - 1);
    d->PersonalSG->setCurrentCell(d->FLoginRow, 1);
    QTest::keyClick(d->EmbeddedEditor(d->FLoginRow)->RichViewEdit(), Qt::Key_PageUp);
    EXPECT_EQ(d->PersonalSG->currentRow(), 0);
    // The wheel over an editor moves one row.
    d->PersonalSG->setCurrentCell(d->FLoginRow, 1);
    const int from = d->PersonalSG->currentRow();
    QWidget* port = d->EmbeddedEditor(d->FLoginRow)->RichViewEdit()->viewport();
    // An angle delta of 120 is one notch of a common wheel, 15 degrees in steps of an eighth; the
    // minus sign turns it towards the user, which is down. The event goes to the viewport, where a
    // scroll area receives its wheel events.
    QWheelEvent down(QPointF(5, 5), port->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(port, &down);
    EXPECT_EQ(d->PersonalSG->currentRow(), from + 1);
    delete d;
}

TEST_F(PassEditDlgTest, theTabTableMovesTheFocusThroughRowsAndButtons) {
    // A stub in place of the membership dialog, so that nothing modal can hold the test up when
    // the groups button gets the focus.
    TPasswordsForm::MembershipDialog = [](QWidget*, qint64) { return false; };
    // The generated password is what enables OK in a new entry. A disabled button cannot take the
    // focus, and one of the cases expects OK to have it.
    Settings::Passwords::AutoGenerate = true;
    TPassEditDialog* d = Open();
    d->activateWindow();
    // QApplication::focusWidget gives nothing useful until the window is active, so every focus
    // check below depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    ASSERT_GE(d->FTitleRow, 0);
    ASSERT_GE(d->FPasswordRow, 0);
    ASSERT_GE(d->FURLRow, 0);
    // The focus may be on the grid or on an editor inside it; both count as being in the grid.
    const auto inGrid = [&] {
        QWidget* f = QApplication::focusWidget();
        return f == d->PersonalSG || d->PersonalSG->isAncestorOf(f);
    };
    // Makes a row current and returns the grid as the widget that the key comes from.
    const auto at = [&](int Row) {
        d->PersonalSG->setCurrentCell(Row, 1);
        d->PersonalSG->setFocus();
        return static_cast<QWidget*>(d->PersonalSG);
    };
    struct TCase {
        const char* Name;
        // A function and not a widget, because fetching the start also sets the current row. That
        // must happen when the case runs and not while the table is built.
        std::function<QWidget*()> From;
        bool Shift;
        QWidget* Focus;  // null: the grid
        int Row;         // -1: any
    };
    const int title = d->FTitleRow, password = d->FPasswordRow, last = d->FMembershRow - 1;
    // The cases that start from a button set no row themselves and begin with the row left current
    // by the case before them. The order of the table is therefore part of the test.
    const TCase cases[] = {
        {"title row: the icon button", [&] { return at(title); }, false, d->PickIconBtn, title},
        {"icon button: the row below the title", [&] { return static_cast<QWidget*>(d->PickIconBtn); }, false, nullptr,
         title + 1},
        {"back from below the title: the icon button", [&] { return at(title + 1); }, true, d->PickIconBtn, title},
        {"back from the icon button: the title row", [&] { return static_cast<QWidget*>(d->PickIconBtn); }, true,
         nullptr, title},
        {"password row: the generator", [&] { return at(password); }, false, d->PassGenBtn, password},
        {"generator: the row below the password", [&] { return static_cast<QWidget*>(d->PassGenBtn); }, false,
         nullptr, password + 1},
        {"last field row: the groups button", [&] { return at(last); }, false, d->MembershBtn, d->FMembershRow},
        {"groups button: the notes", [&] { return static_cast<QWidget*>(d->MembershBtn); }, false, d->NotesMem, -1},
        {"back from the notes: Cancel", [&] { return static_cast<QWidget*>(d->NotesMem); }, true, d->CancelBtn, -1},
        {"Cancel: the grid", [&] { return static_cast<QWidget*>(d->CancelBtn); }, false, nullptr, -1},
        {"read-only box: OK", [&] { return static_cast<QWidget*>(d->ReadOnlyCB); }, false, d->OKBtn, -1},
        {"back from row 0: the notes", [&] { return at(0); }, true, d->NotesMem, -1},
    };
    for (const TCase& c : cases) {
        QWidget* from = c.From();
        from->setFocus();
        QCoreApplication::processEvents();
        // Asks the key handler directly: true means that it moved the focus itself, false that the
        // default handling should go on.
        EXPECT_TRUE(d->DialogKey(from, c.Shift)) << c.Name;
        QCoreApplication::processEvents();
        if (c.Focus) EXPECT_EQ(QApplication::focusWidget(), c.Focus) << c.Name;
        else EXPECT_TRUE(inGrid()) << c.Name;
        if (c.Row >= 0) EXPECT_EQ(d->PersonalSG->currentRow(), c.Row) << c.Name;
    }
    // Any other control keeps the default handling.
    EXPECT_FALSE(d->DialogKey(d->OKBtn, false));
    delete d;
    TPasswordsForm::MembershipDialog = nullptr;
}

TEST_F(PassEditDlgTest, theIconPickerSetsTheIconAndAskedFetchesNeedAFetchableURLOnline) {
    vexapasstest::AddBuiltInIcons(*Main);
    TPassEditDialog* d = Open(NewEntry(QStringLiteral("Bank")));
    ASSERT_GE(d->FURLRow, 0);
    bool offered = true;
    // offered starts as true and is filled when the picker comes up, so the false expected below
    // has to come from the picker. handled confirms that it was really opened.
    auto handled = vexapasstest::AnswerIconPicker(7, offered);
    d->SetCellValue(d->FURLRow, QStringLiteral("not a url"));
    d->PickIconBtnClick();
    EXPECT_TRUE(*handled);
    EXPECT_FALSE(offered) << "a value with blanks offers no fetch";
    EXPECT_EQ(d->FIconIndex, 7);
    EXPECT_TRUE(d->FModified);
    // A URL with blanks starts nothing; neither does offline mode.
    d->FIconIndex = -1;
    // Marks the URL as changed, so that the blanks in it, and not an unchanged value, are what
    // stops the fetch. It is set again below for the offline case, as the check may have used it
    // up.
    d->FURLModified = true;
    d->PendingIconCheck();
    EXPECT_TRUE(d->FFetchIconThread.isNull());
    d->SetCellValue(d->FURLRow, QStringLiteral("example.org"));
    d->FURLModified = true;
    // The URL can now be fetched and is marked as changed, so it is the offline mode that has to
    // keep the thread and the timer from starting.
    OfflineMode = true;
    d->PendingIconCheck();
    EXPECT_TRUE(d->FFetchIconThread.isNull());
    EXPECT_FALSE(d->FetchIconTimer->isActive());
    OfflineMode = false;
    delete d;
}

TEST_F(PassEditDlgTest, theReadOnlyBoxLocksTheCellsTheEditorsAndTheFieldButtons) {
    TPassEditDialog* d = Open(NewEntry(QStringLiteral("Bank")));
    d->PersonalSG->setCurrentCell(d->FPasswordRow, 1);
    QCoreApplication::processEvents();
    // Called directly, so the buttons are placed and shown for the current row before they are
    // checked. They have to be visible first, or finding them hidden later would say nothing.
    d->PlaceRowButtons();
    EXPECT_FALSE(d->FieldsBtnPan->isHidden());
    d->ReadOnlyCB->click();
    d->PlaceRowButtons();
    EXPECT_TRUE(d->FieldsBtnPan->isHidden());
    // Without triggers no key or click opens an in-place editor in the grid.
    EXPECT_EQ(d->PersonalSG->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(d->NotesMem->isReadOnly());
    EXPECT_FALSE(d->PickIconBtn->isEnabled());
    EXPECT_FALSE(d->PassGenBtn->isEnabled());
    // The title's own editor follows the box.
    d->PersonalSG->setCurrentCell(d->FTitleRow, 1);
    // The title is edited in a widget of its own, which the grid's triggers do not reach, so it
    // has to be made read-only separately.
    ASSERT_NE(d->EmbeddedEditor(d->FTitleRow), nullptr);
    EXPECT_TRUE(d->EmbeddedEditor(d->FTitleRow)->RichViewEdit()->isReadOnly());
    delete d;
}

TEST_F(PassEditDlgTest, aValueLinkIsHintedAndOpensWithCtrlAtMouseUp) {
    SetLangTexts({{416, QStringLiteral("Ctrl+click opens it")}, {587, QStringLiteral("Ctrl+click goes there")}});
    TPassEditDialog* d = Open(NewEntry(QStringLiteral("Bank")));
    ASSERT_GE(d->FURLRow, 0);
    d->SetCellValue(d->FURLRow, QStringLiteral("example.org"));
    // The hint is the link, an empty line and the language text. Two different texts are set so
    // that the check can tell which one was taken: a value link uses 416.
    EXPECT_EQ(d->ValueLinkHint(d->LinkOfRow(d->FURLRow)),
              QStringLiteral("https://example.org\r\n\r\n  Ctrl+click opens it"));
    EXPECT_TRUE(d->ValueLinkHint(d->LinkOfRow(d->FPasswordRow)).isEmpty());
    QStringList opened;
    TPasswordsForm::OpenLinkHook = [&](const QString& t) { opened << t; };
    QCoreApplication::processEvents();
    // visualRect gives the cell in the viewport's coordinates, which is what the click on the
    // viewport needs. Events are processed first so that the grid has its final layout.
    const QPoint at = d->PersonalSG->visualRect(d->PersonalSG->model()->index(d->FURLRow, 1)).center();
    QTest::mouseClick(d->PersonalSG->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(opened.isEmpty()) << "a plain click only selects";
    QTest::mouseClick(d->PersonalSG->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    // The links are collected in a list, so a link opened twice by one click would show as well.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org")});
    delete d;
}

TEST_F(PassEditDlgTest, whatIsTypedIntoTheGridIsStoredAfterEnterAClickOnAnotherRowOrOK) {
    Settings::Passwords::AutoGenerate = false;
    enum THow { ByEnter, ByClick, ByOK };
    struct TCase {
        const char* Name;
        THow How;
    };
    // The OK case types the title alone and goes to the button straight from the title's editor.
    // The other two leave the title first and then type a password too.
    for (const TCase& c : {TCase{"Enter", ByEnter}, TCase{"click on another row", ByClick}, TCase{"OK", ByOK}}) {
        Exec(QStringLiteral("delete from PASSENTRIES"));
        QPointer<TPassEditDialog> d = Open();
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.data())) << c.Name;
        ASSERT_GE(d->FTitleRow, 0);
        ASSERT_GE(d->FPasswordRow, 0);
        // Into the title's own editor as a user does: a click on the cell.
        TTagEditFrame* title = d->EmbeddedEditor(d->FTitleRow);
        ASSERT_NE(title, nullptr) << c.Name;
        const QRect titleCell = d->PersonalSG->visualRect(d->PersonalSG->model()->index(d->FTitleRow, 1));
        // A point in the left part of the cell: for a cell that starts at 100 and is 400 wide, x
        // is 200.
        const QPoint at(titleCell.left() + titleCell.width() / 4, titleCell.center().y());
        // Finds the widget that a user's click would meet at this point. The assertions below make
        // sure that it belongs to the title's editor and is not the bare cell.
        QWidget* target = d->PersonalSG->viewport()->childAt(at);
        ASSERT_NE(target, nullptr) << c.Name;
        ASSERT_TRUE(title->isAncestorOf(target)) << c.Name;
        // The point is in the viewport's coordinates and has to be translated into those of the
        // widget that is clicked.
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(d->PersonalSG->viewport(), at));
        ASSERT_EQ(QApplication::focusWidget(), title->RichViewEdit()) << c.Name;
        QTest::keyClicks(title->RichViewEdit(), QStringLiteral("Bank"));
        if (c.How == ByEnter) {
            QTest::keyClick(title->RichViewEdit(), Qt::Key_Return);
            EXPECT_EQ(d->PersonalSG->currentRow(), d->FTitleRow + 1) << c.Name;
        } else if (c.How == ByClick) {
            // Column 0 is the name cell, so the click changes the row without landing in a value
            // editor.
            const QRect cell = d->PersonalSG->visualRect(d->PersonalSG->model()->index(d->FPasswordRow, 0));
            QTest::mouseClick(d->PersonalSG->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            EXPECT_EQ(d->PersonalSG->currentRow(), d->FPasswordRow) << c.Name;
        }
        if (c.How != ByOK) {
            // The title's cell may hold markup from the rich editor, so it is reduced to plain
            // text before it is compared.
            EXPECT_EQ(TagTextToPlain(d->CellValue(d->FTitleRow)), QStringLiteral("Bank")) << c.Name;
            // The password typed into its cell editor, left open for OK.
            d->PersonalSG->setCurrentCell(d->FPasswordRow, 1);
            d->PersonalSG->setFocus();
            // The first key opens the cell's editor, the others go where
            // the focus is then, as a user's keys do.
            QTest::keyClick(d->PersonalSG, Qt::Key_P);
            auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            // The first key must have moved the focus into the cell's line edit; otherwise the
            // remaining keys would have no target.
            ASSERT_NE(edit, nullptr) << c.Name;
            EXPECT_EQ(edit->objectName(), QStringLiteral("PassEdit")) << c.Name;
            // Together with the first key this makes pw1. Nothing closes the editor afterwards, so
            // OK has to take over the text that is still in it.
            QTest::keyClicks(edit, QStringLiteral("w1"));
        }
        ASSERT_TRUE(d->OKBtn->isEnabled()) << c.Name;
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.isNull() || !d->isVisible()) << c.Name;
        // Reads the column directly, which shows that the stored title is plain text without
        // markup.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PASSENTRIES where Subject='Bank'")), 1) << c.Name;
        TPassEntryList stored(*DB);
        stored.LoadAll();
        ASSERT_EQ(stored.Count(), 1) << c.Name;
        EXPECT_EQ(stored.Get(0)->GetFieldByID(801), QStringLiteral("Bank")) << c.Name;
        // The OK case typed no password, so there is none to compare.
        if (c.How != ByOK) EXPECT_EQ(stored.Get(0)->GetFieldByID(803), QStringLiteral("pw1")) << c.Name;
        delete d.data();
    }
}
