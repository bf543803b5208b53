// The to-do editor over the program database made by the creation scripts:
// the first show, start and due with their no-time rule, completion, lists,
// the store with its anchor question and the definitions' rollback, Save
// and New, delete and restore, the reminder rows and the repeat section,
// the custom fields page, and the switch to a new event.
#include "modules/todo/ToDoDlg.h"

#include "core/items/tests/ToDoFixture.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/contacts/ContFieldDialog.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentCommon.h"
#include "modules/frames/TagEditFrame.h"
#include "testing/TestSupport.h"
#include "core/settings/Languages.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/TemplatePanelFr.h"
#include "ui/foundation/forms/TreeForm.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemHelpers.h"
#include "core/items/Links.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/items/MemoryStream.h"
#include "core/items/TaskField.h"
#include "core/items/Template.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/TimeCombo.h"
#include "ui/shell/ShellState.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <stdexcept>

#include "core/settings/Languages.h"

using namespace vexatest;

namespace {

// The fixture works with two connections to one database file. DB, used by the helpers and the
// queries, prepares rows and checks what was stored, while Main is published as the program's main
// database for the editor. Message boxes, choices and link openings go to callbacks that record
// them and answer from the fields below, so a test sets the answer before the action that asks.
class ToDoDialogTest : public ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        // These texts are part of what the tests expect. A pattern with %d is filled by the
        // editor: "Day %d" becomes "Day 31", and "At most %d characters." becomes "At most 500
        // characters.". The ampersand in "&Completion:" makes C the label's shortcut, which the
        // completion test presses with Alt. Changing a text here means changing the expectations
        // that quote it.
        SetLangTexts({{27, QStringLiteral("Yes|No")},
                      {191, QStringLiteral("Save changes?")},
                      {614, QStringLiteral("Delete for all?")},
                      {615, QStringLiteral("Values exist. Delete?")},
                      {658, QStringLiteral("Text|Phone|Address|Date|List|Yes/No|Check box|Check list")},
                      {661, QStringLiteral("Yes/No|On/Off|True/False")},
                      {865, QStringLiteral("Highest|High|Higher|Normal|Lower|Low|Lowest")},
                      {899, QStringLiteral("None")},
                      {920, QStringLiteral("New to-do|Move the rule")},
                      {966, QStringLiteral("Never|On date|After")},
                      {1821, QStringLiteral("Day %d")},
                      {8807, QStringLiteral("At most %d characters.")},
                      {1927, QStringLiteral("&Completion:")},
                      {2220, QStringLiteral("New event")},
                      {2221, QStringLiteral("New to-do")}});
        // The login may define fields; the editors clone the main window's connection.
        Exec(QStringLiteral("update USERS set EDITCONTFIELD=1, EDITCATEGORY=1 where NAME='SYSDBA'"));
        // Main opens after the rights were written to USERS. A test that changes the rights later
        // has to call Main->ResetRights() before it opens an editor, as the test without the field
        // definition right does.
        Main = std::make_unique<TDatabase>();
        Main->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Main).Open(DatabaseFile());
        // The database is published once it is open. TearDown goes the other way round: it
        // withdraws the pointer first, then closes and frees the object, so the global never
        // points at a dead database.
        SetMainDatabase(Main.get());
        TToDoDialogServices& s = ToDoDialogServices();
        // Assigning a fresh value clears callbacks that a test did not set itself, such as
        // EditField or AfterFieldsWritten, before the fixture's own three are put in.
        s = TToDoDialogServices();
        s.Message = [this](QWidget*, const QString& Text, const QString&, int) {
            Messages << Text;
            return NextAnswer;
        };
        // A negative NextChoice plays the cancelled question: the callback returns false and
        // leaves Choice alone. Choices is counted before that test, so a cancelled question counts
        // as asked too.
        s.AskChoice = [this](const QString&, const QString&, const QStringList&, int& Choice) {
            ++Choices;
            if (NextChoice < 0) return false;
            Choice = NextChoice;
            return true;
        };
        s.OpenLink = [this](const QString& Link) { OpenedLinks << Link; };
        // A new to-do takes its "show in schedule" tick from this setting. Tests that need the box
        // to start unticked set it to false after SetUp and before Open.
        Settings::ToDos::ShowInSchedule.Set(true);
        // A date in 1900 shows as day and month in the short date's order.
        TFormatSettings fs = *FormatSettings();
        // The current format settings are copied, changed in this one pattern and set again, so
        // the other formats stay as the base fixture left them. The slash stands for the date
        // separator: 5 March 1900 is expected as "05.03".
        fs.NoYearFormat = QStringLiteral("dd/mm");
        SetFormatSettings(fs);
    }
    void TearDown() override {
        // The editor goes first, while the services, the main database and DB are still there for
        // its destructor.
        Dialog.reset();
        // Editors left open by a test; deleting one may take others with it.
        QList<QPointer<QWidget>> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TToDoDialog*>(w)) open << w;
        // A QPointer turns null when its widget is destroyed, and deleting null does nothing. An
        // editor that was already taken along by the deletion of another is therefore not deleted
        // a second time.
        for (const QPointer<QWidget>& w : open) delete w.data();
        // The callbacks capture the fixture or a test's locals. They are replaced here because the
        // service objects are global and outlive both; a callback left behind would run on dead
        // references in the next test.
        ToDoDialogServices() = TToDoDialogServices();
        TaskDialogServices() = TTaskDialogServices();
        ToDoHooks().EditRepeatInfo = {};
        ToDoHooks().CreateEmbeddedToDoEditor = {};
        for (auto* s : {&Settings::ToDos::ShowInSchedule, &Settings::ToDos::MoreExpanded})
            s->Reset();
        Settings::ToDos::RepeatEndType.Reset();
        Settings::ToDos::NoneTimeOnCheck.Reset();
        SetMainDatabase(nullptr);
        // The pointers handed out by Read and MakeToDo belong to these lists and end here. The
        // lists were built on DB, so they have to go before the base fixture's TearDown.
        Lists.clear();
        if (Main) Main->Close();
        Main.reset();
        ToDoDBTest::TearDown();
    }

    // An editor set up as its entry operations do, filled without showing.
    TToDoDialog* Open(qint64 ID, bool Deleted = false, TDateTime Start = TDateTime(), TDateTime End = TDateTime(),
                      qint64 Parent = 0, qint32 NewIndex = -1) {
        // The new editor is constructed before the old one is destroyed by the assignment. After a
        // second Open, pointers taken from the earlier Dialog, its FToDo among them, are no longer
        // valid; tests that need the id keep it in a local first.
        Dialog = std::make_unique<TToDoDialog>(nullptr);
        // The unique_ptr owns the window. With delete-on-close left on, closing it would free it a
        // second time, and tests could not read FToDo or FModalResult after the close.
        Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // The entry values have to be in place before FormShow, which fills the controls from
        // them. An ID of 0 opens a new to-do, and empty start and end times leave both dates
        // unticked.
        Dialog->FidToDo = ID;
        Dialog->FDeleted = Deleted;
        Dialog->FStartTime = Start;
        Dialog->FEndTime = End;
        Dialog->FidParent = Parent;
        Dialog->FNewIndex = NewIndex;
        Dialog->FormShow();
        return Dialog.get();
    }
    // Does what a press on OK does without needing a visible window: the result is set to mrOk and
    // the handler is called. When the handler refuses, it puts FModalResult back to mrNone, which
    // is how the tests tell a refused store from a finished one.
    void Store() {
        Dialog->FModalResult = mrOk;
        Dialog->OKBtnClick(Dialog->OKBtn);
    }
    void SetTitle(const QString& Text) {
        Dialog->TitleEd->SetText(Text);
        // The document's modified flag is set by hand, so the title counts as edited whatever
        // SetText did to the flag. The tests of the close question depend on the editor seeing a
        // change.
        Dialog->TitleEd->RichViewEdit()->document()->setModified(true);
    }
    // Loads the to-do afresh from the database, so the result shows what was stored and not what
    // an editor holds. It returns null when the id is not found among the live to-dos, or among
    // the trashed ones with Trash set. The list is kept until TearDown, so the pointer stays
    // valid, but two calls give two separate objects.
    TToDo* Read(qint64 ID, bool Trash = false) {
        Lists.push_back(Loaded(QString::number(ID), Trash));
        return Lists.back()->Count() > 0 ? Lists.back()->Get(0) : nullptr;
    }
    // A stored to-do through the item model, with its fields.
    TToDo* MakeToDo(const QString& Title, TDateTime Start, TDateTime Due) {
        // Each to-do gets a list of its own. Callers that add a rule, reminders or field values
        // afterwards store them with Lists.back()->Store(false). That reaches the right list only
        // until the next Read or MakeToDo, since both push another list to the back.
        Lists.push_back(std::make_unique<TToDoList>(*DB));
        TToDo* t = Lists.back()->AddNew();
        t->SetidList(ListID);
        t->SetTitle(Title);
        t->SetStartTime(Start);
        t->SetEndTime(Due);
        Lists.back()->Store(false);
        return t;
    }
    // Stores a definition and returns its database id. The id is looked up by name in a second,
    // freshly loaded list, so the name has to be unique among the to-do fields of the test. Values
    // matter for the kinds that choose from a list and stay empty for the others.
    qint32 AddField(const QString& Name, TFieldType Type, const QStringList& Values = {}) {
        TTaskFieldList fields(*DB, itToDo);
        const qsizetype at = fields.AddField(Name, 0);
        fields.Get(at)->SetFieldType(Type);
        fields.Get(at)->SetValues(Values);
        fields.Store(false);
        TTaskFieldList again(*DB, itToDo);
        return again.Get(again.IndexOfFieldByName(Name))->idField();
    }
    // Finds a row by the name in column 0; the value stands in column 1. It returns -1 for a name
    // that is not shown. Deleting a field shifts the rows below it, so tests look a row up again
    // after a deletion.
    int RowOf(const QString& Name) {
        for (int r = 0; r < Dialog->UserFieldsSG->rowCount(); ++r)
            if (Dialog->UserFieldsSG->item(r, 0)->text() == Name) return r;
        return -1;
    }
    // The key event is sent straight to the grid and not to the widget with the focus, so it works
    // in a window that was not shown. The current cell is set first because the grid acts on its
    // current row.
    void PressSpaceOnRow(int Row) {
        Dialog->UserFieldsSG->setCurrentCell(Row, 1);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(Dialog->UserFieldsSG, &space);
    }

    std::unique_ptr<TDatabase> Main;
    std::unique_ptr<TToDoDialog> Dialog;
    std::vector<std::unique_ptr<TToDoList>> Lists;
    QStringList Messages, OpenedLinks;
    // The answer given to every message until a test changes it. Yes is the default, so questions
    // are confirmed unless a test says otherwise.
    int NextAnswer = IDYES;
    // For the anchor question 0 splits off a new to-do, 1 moves the rule, and a negative value
    // cancels.
    int NextChoice = 0;
    int Choices = 0;
};

} // namespace

// ---- window, first show, values ------------------------------------------------------------

struct TConfirmKeyCase {
    // Name becomes the last part of the test's name, so it has to be unique within the suite and
    // made of letters, digits and underscores.
    const char* Name;
    int Field; // 0 the title, 1 the notes, 2 the due date box
    int Key;
    Qt::KeyboardModifiers Modifiers;
    // False means that the key belongs to the field itself: a plain Enter in the notes makes a new
    // line and must leave the editor unconfirmed.
    bool Stores;
};

// Joins the database fixture with the table of keys, so each row runs as a test with its own SetUp
// and TearDown and an editor of its own.
class ToDoDialogKeys : public ToDoDialogTest, public ::testing::WithParamInterface<TConfirmKeyCase> {};

TEST_P(ToDoDialogKeys, theEditorIsConfirmedFromTheKeyboardWhereverTheFocusIs) {
    Open(0);
    Dialog->show();
    // A widget gets the keyboard focus only in an active window. Without this line setFocus below
    // would merely be remembered, and shortcuts that depend on the focus would not fire.
    QApplication::setActiveWindow(Dialog.get());
    SetTitle(QStringLiteral("Keyboard"));
    // The casts bring the three editors to one pointer type, which the conditional operator needs.
    // The key goes to the inner editing widget, not to the frame around it, because that is where
    // the user's focus sits.
    QWidget* field = GetParam().Field == 0   ? static_cast<QWidget*>(Dialog->TitleEd->RichViewEdit())
                     : GetParam().Field == 1 ? static_cast<QWidget*>(Dialog->TextMem->RichViewEdit())
                                             : static_cast<QWidget*>(Dialog->EndDateDTP->DateEdit());
    field->setFocus();
    QTest::keyClick(field, Qt::Key(GetParam().Key), GetParam().Modifiers);
    if (GetParam().Stores) {
        // The result alone would not prove a store. The to-do is therefore read back from the
        // database by the id which the editor's object received when it was stored.
        EXPECT_EQ(Dialog->FModalResult, mrOk);
        ASSERT_TRUE(Dialog->FToDo);
        ASSERT_NE(Read(Dialog->FToDo->idItem()), nullptr);
        EXPECT_EQ(Read(Dialog->FToDo->idItem())->Title(), QStringLiteral("Keyboard"));
    } else {
        EXPECT_NE(Dialog->FModalResult, mrOk);
    }
}

// The rows cover both sides of the rule: Enter confirms in the single-line title and in the date
// box, while the notes need Ctrl+Enter or Ctrl+S. The last argument takes the test names from the
// rows, so a failure names its key.
INSTANTIATE_TEST_SUITE_P(
    Keys, ToDoDialogKeys,
    ::testing::Values(TConfirmKeyCase{"enterInTheTitle", 0, Qt::Key_Return, Qt::NoModifier, true},
                      TConfirmKeyCase{"ctrlEnterInTheTitle", 0, Qt::Key_Return, Qt::ControlModifier, true},
                      TConfirmKeyCase{"ctrlEnterInTheNotes", 1, Qt::Key_Return, Qt::ControlModifier, true},
                      TConfirmKeyCase{"ctrlSInTheNotes", 1, Qt::Key_S, Qt::ControlModifier, true},
                      TConfirmKeyCase{"enterInTheNotesIsANewLine", 1, Qt::Key_Return, Qt::NoModifier, false},
                      TConfirmKeyCase{"enterInTheDueDate", 2, Qt::Key_Return, Qt::NoModifier, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ToDoDialogTest, tabReachesTheOKButtonWhichIsTheDefaultAndHasAMnemonic) {
    Open(0);
    Dialog->show();
    QApplication::setActiveWindow(Dialog.get());
    EXPECT_TRUE(Dialog->OKBtn->isDefault());
    EXPECT_TRUE(Dialog->OKBtn->text().contains(u'&'));
    EXPECT_NE(Dialog->OKBtn->focusPolicy() & Qt::TabFocus, 0);
    // Tab after Tab from the title reaches it.
    Dialog->TitleEd->RichViewEdit()->setFocus();
    bool reached = false;
    // The limit of 80 steps ends the loop when a control keeps the Tab key or the chain runs in a
    // circle without the button; the test then fails at the check below and does not hang. Each
    // Tab goes to whatever has the focus now.
    for (int i = 0; i < 80 && !reached; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
        reached = QApplication::focusWidget() == Dialog->OKBtn;
    }
    EXPECT_TRUE(reached);
}

TEST_F(ToDoDialogTest, aNewToDoProposesTheNextTenMinutesUntickedAndStoresABareDueAsTheNextMidnight) {
    Open(0);
    EXPECT_TRUE(Dialog->NewItemCB->isEnabled());
    EXPECT_FALSE(Dialog->QuickPrintTBI->isEnabled());
    EXPECT_FALSE(Dialog->DateDTP->Checked());
    EXPECT_FALSE(Dialog->EndDateDTP->Checked());
    // The time boxes follow the ticks of their dates. The proposed time is already filled in while
    // the box is still disabled.
    EXPECT_FALSE(Dialog->TimeDTP->isEnabled());
    // 09:30 rounds up to 09:40.
    EXPECT_NEAR(Dialog->TimeDTP->Time().TimePart().Value(), (9 * 60 + 40) / 1440.0, 1e-6);
    EXPECT_TRUE(Dialog->ShowInSchCB->isChecked());
    SetTitle(QStringLiteral("Report"));
    // A bare due date: ticked without a time.
    Dialog->EndDateDTP->SetChecked(true);
    Dialog->EndDateDTP->DateEdit()->setDate(QDate(2024, 5, 20));
    Dialog->EndTimeDTP->SetNone();
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrOk);
    const qint64 id = Dialog->FToDo->idItem();
    TToDo* stored = Read(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Title(), QStringLiteral("Report"));
    // A due date without a time is stored as the midnight that ends the day: 20 May is entered and
    // 21 May 0:00 is stored. The reopened editor takes that one day off again. The tolerance of
    // 1e-6 days is a little under a tenth of a second.
    EXPECT_NEAR(stored->EndTime().Value(), Day(5, 21).Value(), 1e-6);
    // A time value of 0 means that no start is set, since the start date was left unticked.
    EXPECT_EQ(stored->StartTime().Value(), 0);
    // Shown again as the entered day, without time; quick print now offered.
    Open(id);
    EXPECT_TRUE(Dialog->EndDateDTP->Checked());
    EXPECT_EQ(Dialog->EndDateDTP->Date().ToQDate(), QDate(2024, 5, 20));
    EXPECT_FALSE(Dialog->EndTimeDTP->HasTime());
    EXPECT_TRUE(Dialog->QuickPrintTBI->isEnabled());
    EXPECT_FALSE(Dialog->NewItemCB->isEnabled());
}

// The visible buttons under Root that show neither a picture, a text nor an arrow.
QStringList ToDoDialogBlankButtons(QWidget* Root) {
    QStringList blank;
    for (QAbstractButton* b : Root->findChildren<QAbstractButton*>()) {
        // Hidden buttons are passed over, so the window has to be shown and its optional parts
        // unfolded before the call; otherwise an empty result says nothing about them.
        if (!b->isVisible() || !b->icon().isNull() || !b->text().trimmed().isEmpty()) continue;
        // A check box or radio button shows its indicator.
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) continue;
        // An arrow is drawn by the style and is not an icon, so a tool button with an arrow type
        // would look empty to the test above.
        if (auto* tool = qobject_cast<QToolButton*>(b); tool && tool->arrowType() != Qt::NoArrow) continue;
        // The class name stands in for a missing object name, so that a nameless button still
        // leaves a trace in the failure message.
        blank << (b->objectName().isEmpty() ? QString::fromLatin1(b->metaObject()->className()) : b->objectName());
    }
    return blank;
}

TEST_F(ToDoDialogTest, everyVisibleButtonShowsAPictureOrAText) {
    // A language loaded by an earlier case stays current: loaded afresh.
    ClearLanguages();
    // The path starts from the VEXA_SOURCE_DIR environment variable, which must point at the
    // source tree. A negative index means that the file could not be added, and the assertion
    // below stops the test before it checks texts of another language.
    const int english = AddLanguageFile(qEnvironmentVariable("VEXA_SOURCE_DIR") +
                                        QStringLiteral("/core/resources/Languages/English.lng"));
    ASSERT_TRUE(english >= 0 && SetLanguage(english));
    Open(0);
    Dialog->show();
    // Unfolds the further options, so that their buttons become visible and are part of the
    // search.
    Dialog->MoreOptBtnClick();
    QApplication::processEvents();
    // The names are joined into one string and compared with an empty one, so a failure prints
    // which buttons are blank and not just how many.
    EXPECT_EQ(ToDoDialogBlankButtons(Dialog.get()).join(u' ').toStdString(), std::string());
    EXPECT_FALSE(Dialog->RepeatAdvBtn->icon().isNull());
    EXPECT_FALSE(Dialog->QuickPrintTBI->icon().isNull());
}

TEST_F(ToDoDialogTest, theDateFieldsAreLabelledStartAndDueNotAsCommands) {
    ClearLanguages();
    const int english = AddLanguageFile(qEnvironmentVariable("VEXA_SOURCE_DIR") +
                                        QStringLiteral("/core/resources/Languages/English.lng"));
    ASSERT_TRUE(english >= 0 && SetLanguage(english));
    Open(0);
    EXPECT_EQ(Dialog->StartTimeLB->text(), QStringLiteral("Start:"));
    EXPECT_EQ(Dialog->EndTimeLB->text(), QStringLiteral("Due:"));
}

TEST_F(ToDoDialogTest, showInScheduleIsRefusedWithoutDatesAndADueAtMidnightShowsWithoutTime) {
    Settings::ToDos::ShowInSchedule.Set(false);
    Open(0);
    SetTitle(QStringLiteral("Loose"));
    // The box is enabled and ticked by hand although no date is set. The store thus receives a
    // tick it has to refuse, and the stored false comes from the store's own rule and not from the
    // disabled box.
    Dialog->ShowInSchCB->setEnabled(true);
    Dialog->ShowInSchCB->setChecked(true);
    Store();
    EXPECT_FALSE(Read(Dialog->FToDo->idItem())->ShowInSchedule());

    // Midnight at the start of 12 May is the stored form of "due on 11 May without a time".
    // Whoever enters that exact midnight gets the same display, because the two cannot be told
    // apart once they are stored.
    TToDo* timed = MakeToDo(QStringLiteral("Midnight"), TDateTime(), Day(5, 12, 0, 0));
    Open(timed->idItem());
    EXPECT_EQ(Dialog->EndDateDTP->Date().ToQDate(), QDate(2024, 5, 11));
    EXPECT_FALSE(Dialog->EndTimeDTP->HasTime());
}

TEST_F(ToDoDialogTest, aCalendarSelectionTicksBothDatesAndShowInSchedule) {
    // With the setting off, the tick that is expected below can come only from the two times
    // passed to Open.
    Settings::ToDos::ShowInSchedule.Set(false);
    Open(0, false, Day(5, 14, 10), Day(5, 14, 12));
    EXPECT_TRUE(Dialog->DateDTP->Checked());
    EXPECT_TRUE(Dialog->EndDateDTP->Checked());
    EXPECT_TRUE(Dialog->ShowInSchCB->isChecked());
    EXPECT_NEAR(Dialog->StartValue().Value(), Day(5, 14, 10).Value(), 1e-6);
    EXPECT_NEAR(Dialog->DueValue().Value(), Day(5, 14, 12).Value(), 1e-6);
    SetTitle(QStringLiteral("Call"));
    Store();
    TToDo* stored = Read(Dialog->FToDo->idItem());
    EXPECT_TRUE(stored->ShowInSchedule());
    EXPECT_NEAR(stored->StartTime().Value(), Day(5, 14, 10).Value(), 1e-6);
}

TEST_F(ToDoDialogTest, movingTheStartMovesATickedDueByTheKnownDuration) {
    TToDo* t = MakeToDo(QStringLiteral("Move"), Day(5, 14, 10), Day(5, 14, 12));
    Open(t->idItem());
    // The duration is kept in days: from 10:00 to 12:00 is 2/24, about 0.083.
    EXPECT_NEAR(Dialog->FDuration, 2.0 / 24, 1e-6);
    // Moves the start from 14 to 16 May and leaves its time at 10:00. The due is worked out again
    // as start plus duration, 16 May 10:00 plus two hours, so its date moves and its time stays
    // 12:00.
    Dialog->DateDTP->DateEdit()->setDate(QDate(2024, 5, 16));
    EXPECT_EQ(Dialog->EndDateDTP->Date().ToQDate(), QDate(2024, 5, 16));
    EXPECT_NEAR(Dialog->DueValue().Value(), Day(5, 16, 12).Value(), 1e-6);
    // The due cannot go before the start.
    EXPECT_EQ(Dialog->EndDateDTP->MinDate().ToQDate(), QDate(2024, 5, 16));
}

TEST_F(ToDoDialogTest, aDigitTypedIntoAnUntickedDateBoxTicksIt) {
    Open(0);
    ASSERT_FALSE(Dialog->DateDTP->Checked());
    // The key goes to the check box part, since the date part of an unticked box is not being
    // edited yet. The tick also enables the time box and brings up the clear button, whose click
    // undoes both.
    QTest::keyClick(Dialog->DateDTP->CheckBox(), Qt::Key_1);
    EXPECT_TRUE(Dialog->DateDTP->Checked());
    EXPECT_TRUE(Dialog->TimeDTP->isEnabled());
    EXPECT_TRUE(Dialog->DateClearBtn->isVisibleTo(Dialog.get()));
    Dialog->DateClearBtnClick(Dialog->DateClearBtn);
    EXPECT_FALSE(Dialog->DateDTP->Checked());
    EXPECT_FALSE(Dialog->TimeDTP->isEnabled());
}

TEST_F(ToDoDialogTest, theCompletionBoxReadsNumbersOnlyAndAppendsThePercentSign) {
    struct TCase {
        QString Typed;
        int Stored;
    };
    // Text that is no number is stored as -1, which stands for no completion, and a number is
    // accepted with or without its percent sign.
    const TCase cases[] = {{QStringLiteral("abc"), -1}, {QStringLiteral("None"), -1}, {QStringLiteral("50"), 50},
                           {QStringLiteral("75%"), 75}};
    for (const TCase& c : cases) {
        Open(0);
        SetTitle(QStringLiteral("C ") + c.Typed);
        Dialog->CompletionCB->setCurrentText(c.Typed);
        // The handler is called directly because the box never had the focus in this hidden
        // window. Leaving the box is the moment at which "50" turns into "50%".
        Dialog->CompletionCBExit();
        if (c.Typed == QLatin1String("50")) {
            EXPECT_EQ(Dialog->CompletionCB->currentText(), QStringLiteral("50%"));
        }
        Store();
        EXPECT_EQ(Read(Dialog->FToDo->idItem())->Completion(), c.Stored) << c.Typed.toStdString();
    }
    // The completion label's shortcut toggles between 100% and 0.
    Open(0);
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_C, Qt::AltModifier, QStringLiteral("c"));
    // The handler reports that it used the key. The first press sets 100%, which also disables the
    // floating box, since a finished to-do has nothing left to float; the second press goes back
    // to 0.
    EXPECT_TRUE(Dialog->FormKeyDown(&alt));
    EXPECT_EQ(Dialog->CompletionCB->currentText(), QStringLiteral("100%"));
    EXPECT_FALSE(Dialog->FloatingCB->isEnabled());
    Dialog->FormKeyDown(&alt);
    EXPECT_EQ(Dialog->CompletionCB->currentText(), QStringLiteral("0"));
}

TEST_F(ToDoDialogTest, newIndexEncodesTheBoardColumnAndPosition) {
    struct TCase {
        qint32 NewIndex;
        qint32 Position;
        int Completion;
    };
    // Zero and above is a plain position, and -1 means that none was given; both leave the
    // completion at -2, no column named. The negative rows fit -NewIndex = 3 * position + k, with
    // k of -1, 0 and 1 for completion -1, 0 and 100: 2 = 3 * 1 - 1, 6 = 3 * 2, 16 = 3 * 5 + 1.
    const TCase cases[] = {{-1, -1, -2}, {3, 3, -2}, {-16, 5, 100}, {-2, 1, -1}, {-6, 2, 0}};
    for (const TCase& c : cases) {
        // Both start with values that differ from most expected ones, so a decoder that leaves an
        // output unwritten is noticed.
        qint32 position = 0;
        int completion = 0;
        DecodeNewIndex(c.NewIndex, position, completion);
        EXPECT_EQ(position, c.Position) << c.NewIndex;
        EXPECT_EQ(completion, c.Completion) << c.NewIndex;
    }
    // A card for the completed column, beyond the list's count, lands at its end.
    Open(0, false, TDateTime(), TDateTime(), 0, -16);
    EXPECT_EQ(Dialog->CompletionCB->currentText(), QStringLiteral("100"));
    EXPECT_EQ(Dialog->FToDo->Index(), 5);
    // A position beyond the siblings' count goes to the end.
    InsertToDo(QStringLiteral("Sibling"));
    Open(0, false, TDateTime(), TDateTime(), 0, 40);
    EXPECT_EQ(Dialog->FToDo->Index(), 1);
}

TEST_F(ToDoDialogTest, anotherListGivesItsReadMaskAndClearsReadOnly) {
    // The 5 is the list's read mask, which the moved to-do is expected to take over as its Access.
    const qint32 other = InsertList(QStringLiteral("Office"), 5, -1);
    TToDo* t = MakeToDo(QStringLiteral("Lists"), TDateTime(), TDateTime());
    Open(t->idItem());
    Settings::ToDos::MoreExpanded.Set(true);
    Dialog->ReadOnlyCB->setChecked(true);
    const int entry = Dialog->ListCB->findData(other);
    ASSERT_GE(entry, 0);
    Dialog->ListCB->setCurrentIndex(entry);
    // Setting the index from code does not run the handler for a user's choice, so it is called
    // here. It is the list change that clears the read-only tick set above.
    Dialog->ListCBChange();
    Store();
    TToDo* stored = Read(t->idItem());
    EXPECT_EQ(stored->idList(), other);
    EXPECT_EQ(stored->Access(), quint64(5));
    EXPECT_FALSE(stored->GetStatusReadOnly());
}

TEST_F(ToDoDialogTest, aParentInAnotherListIsDroppedAndAnUnknownListGivesTheDefault) {
    const qint32 other = InsertList(QStringLiteral("Other"));
    // The last argument places the parent in the other list and not in the default one. A new
    // to-do under it starts in the parent's list, so going to the default list separates the two.
    const qint64 parent = InsertToDo(QStringLiteral("Parent"), 0, -1, 0, other);
    Open(0, false, TDateTime(), TDateTime(), parent);
    EXPECT_EQ(Dialog->FidParent, parent);
    EXPECT_EQ(Dialog->ParentBtn->text(), QStringLiteral("Parent"));
    const int home = Dialog->ListCB->findData(ListID);
    Dialog->ListCB->setCurrentIndex(home);
    Dialog->ListCBChange();
    // A parent and its child have to share a list, so the change drops the link and does not take
    // the parent along.
    EXPECT_EQ(Dialog->FidParent, 0);

    // Built by hand because Open has no argument for the list. The id set below belongs to no
    // list, and the editor is expected to fall back on the default list and not to store a
    // dangling id.
    Dialog = std::make_unique<TToDoDialog>(nullptr);
    Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    Dialog->FidList = 987654;
    Dialog->FormShow();
    EXPECT_EQ(Dialog->FToDo->idList(), ListID);
}

TEST_F(ToDoDialogTest, theParentButtonIgnoresAClickWithinHalfASecondOfThePickerClosing) {
    quint64 tick = 1000;
    // The shell's clock is replaced by a local variable, so the half second is tested without
    // waiting.
    SetShellTickSource([&] { return tick; });
    Open(0);
    Dialog->FTreeClosedTick = 900;
    // The picker counts as closed at tick 900. The first click comes at 1000, 100 ms later, and is
    // ignored; the second comes at 1500, 600 ms later, and opens the picker. Without that pause,
    // the click on the button which closes the picker would open it again at once.
    Dialog->FTreeClosedOnce = true;
    Dialog->ParentBtnClick();
    EXPECT_TRUE(Dialog->FTreeForm.isNull());
    tick = 1500;
    Dialog->ParentBtnClick();
    EXPECT_FALSE(Dialog->FTreeForm.isNull());
    if (Dialog->FTreeForm) Dialog->FTreeForm->close();
    // The replaced clock refers to a local variable of this test, so it has to be removed before
    // the test returns.
    SetShellTickSource({});
}

TEST_F(ToDoDialogTest, theLocalReadOnlyBoxLocksEverythingButItself) {
    TToDo* t = MakeToDo(QStringLiteral("Lock"), Day(5, 14, 10), Day(5, 14, 12));
    Open(t->idItem());
    EXPECT_TRUE(Dialog->DeleteBtn->isEnabled());
    Dialog->ReadOnlyCB->setChecked(true);
    // The handler applies the lock; ticking the box from code does not call it here. The box
    // itself has to stay enabled, or the user could not take the lock off again.
    Dialog->ReadOnlyCBClick();
    EXPECT_TRUE(Dialog->Locked());
    for (QWidget* w : std::initializer_list<QWidget*>{Dialog->DeleteBtn, Dialog->StatusCB, Dialog->ListCB,
                                                       Dialog->ParentBtn, Dialog->DateDTP, Dialog->CompletionCB,
                                                       Dialog->RepeatCB, Dialog->ReminderCB})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(Dialog->ReadOnlyCB->isEnabled());
    EXPECT_TRUE(Dialog->TitleEd->RichViewEdit()->isReadOnly());
    Dialog->ReadOnlyCB->setChecked(false);
    Dialog->ReadOnlyCBClick();
    EXPECT_TRUE(Dialog->DateDTP->isEnabled());
    EXPECT_TRUE(Dialog->RepeatCB->isEnabled());
}

// ---- store, closing, deleting -------------------------------------------------------------

TEST_F(ToDoDialogTest, okIsRefusedWhileTheLocationListIsDroppedDown) {
    Open(0);
    Dialog->show();
    Dialog->LocationCB->addItem(QStringLiteral("Office"));
    Dialog->LocationCB->showPopup();
    // The popup may appear a little later than the call, and the refusal depends on its being
    // visible, so the test waits for the view.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Dialog->LocationCB->view()->isVisible(); }));
    Store();
    // Store set the result to mrOk; the handler took it back. Enter in an open list is meant to
    // choose the entry and must not close the editor.
    EXPECT_EQ(Dialog->FModalResult, mrNone);
    EXPECT_FALSE(Dialog->FToDo->GetIsStored());
    Dialog->LocationCB->hidePopup();
    Dialog->hide();
}

TEST_F(ToDoDialogTest, theAnchorQuestionSplitsOffANewToDoOrMovesTheRule) {
    // Makes a to-do from 13 May 9:00 to 15 May 17:00 with a daily, endless rule anchored on 13
    // May. It returns the id and not the pointer, because the test compares it later with objects
    // read afresh.
    auto makeRepeating = [&] {
        TToDo* t = MakeToDo(QStringLiteral("Weekly"), Day(5, 13, 9), Day(5, 15, 17));
        TToDoRepeatInfo& rule = t->GetRepeatInfo();
        rule.SetStartDate(Day(5, 13));
        rule.SetRepeatType(rtDaily);
        rule.SetRepeatEndType(retNoEnd);
        Lists.back()->Store(false);
        return t->idItem();
    };
    // First choice: the window's values go to a new to-do without rule.
    const qint64 a = makeRepeating();
    Open(a);
    ASSERT_TRUE(Dialog->RepeatCB->isChecked());
    Dialog->DateDTP->DateEdit()->setDate(QDate(2024, 5, 14));
    // The moved start sets this flag, and the store asks the anchor question because of it. If the
    // flag were not set, the checks below would fail for a reason that has nothing to do with the
    // choice.
    ASSERT_TRUE(Dialog->FStartDateChanged);
    SetTitle(QStringLiteral("Split"));
    NextChoice = 0;
    Store();
    EXPECT_EQ(Choices, 1);
    const qint64 fresh = Dialog->FToDo->idItem();
    // The editor's object now stands for the new to-do, which got an id of its own. The original
    // keeps its title, its times and its rule; the split one has the window's values and does not
    // repeat.
    EXPECT_NE(fresh, a);
    TToDo* kept = Read(a);
    EXPECT_EQ(kept->Title(), QStringLiteral("Weekly"));
    EXPECT_NEAR(kept->StartTime().Value(), Day(5, 13, 9).Value(), 1e-6);
    EXPECT_TRUE(kept->IsRepeating());
    TToDo* split = Read(fresh);
    EXPECT_EQ(split->Title(), QStringLiteral("Split"));
    EXPECT_FALSE(split->IsRepeating());

    // Second choice: the rule starts on the due date, which moved with the start.
    const qint64 b = makeRepeating();
    Open(b);
    Dialog->DateDTP->DateEdit()->setDate(QDate(2024, 5, 14));
    NextChoice = 1;
    Store();
    TToDo* moved = Read(b);
    // The rule is loaded separately from the to-do. The start moved by one day, the duration
    // carried the due from 15 to 16 May, and the rule's anchor follows the due and not the start.
    moved->GetRepeatInfo().Load();
    EXPECT_EQ(moved->GetRepeatInfo().StartDate().ToQDate(), QDate(2024, 5, 16));
}

TEST_F(ToDoDialogTest, cancellingTheAnchorQuestionKeepsTheModalEditorOpenAndItReportsFalse) {
    TToDo* t = MakeToDo(QStringLiteral("Modal"), Day(5, 13, 9), Day(5, 15, 17));
    t->GetRepeatInfo().SetStartDate(Day(5, 13));
    t->GetRepeatInfo().SetRepeatEndType(retNoEnd);
    Lists.back()->Store(false);
    const qint64 id = t->idItem();
    NextChoice = -1;
    // The answer No covers any question about saving, so nothing can be stored by way of a message
    // while the editor closes.
    NextAnswer = IDNO;
    bool stillOpen = false;
    // The modal call below does not return until the editor closes, so the test's steps are set up
    // beforehand and run once the editor is on the screen. The flag it returns tells afterwards
    // whether they ran at all.
    auto handled = vexauitest::Once<TToDoDialog>([&](TToDoDialog* D) {
        D->DateDTP->DateEdit()->setDate(QDate(2024, 5, 14));
        D->OKBtn->click();
        stillOpen = D->isVisible();
        // Ends the modal call. Without this click the test would hang, since the cancelled
        // question keeps the editor open.
        D->CancelBtn->click();
    });
    EXPECT_FALSE(ShowToDoDialogModal(id, false, false, false));
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Choices, 1);
    EXPECT_NEAR(Read(id)->StartTime().Value(), Day(5, 13, 9).Value(), 1e-6);
}

TEST_F(ToDoDialogTest, saveAndNewTwiceGivesTwoToDosUnderTheSameParent) {
    const qint64 parent = InsertToDo(QStringLiteral("Parent"));
    // Created with new and left to itself, because this editor deletes itself when it closes. The
    // loop below relies on that: its QPointer turning null is the sign that the old editor is
    // gone. Editors left over by a failed check are deleted in TearDown.
    auto* first = new TToDoDialog(nullptr);
    first->FidParent = parent;
    first->Show();
    QPointer<TToDoDialog> current = first;
    for (const QString& title : {QStringLiteral("One"), QStringLiteral("Two")}) {
        current->TitleEd->SetText(title);
        current->SaveAndNewBtn->click();
        QPointer<TToDoDialog> old = current;
        // The next editor is looked for only after the previous one was destroyed, otherwise the
        // search could find the old window, which may still be visible. Deletion and opening both
        // need the event loop, so the condition is polled while events are processed.
        ASSERT_TRUE(vexatest::ProcessUntil([&] {
            if (old) return false;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<TToDoDialog*>(w); d && d->isVisible()) {
                    current = d;
                    return true;
                }
            return false;
        }));
    }
    // A third, empty editor is open after the second save and has the same parent. It is
    // cancelled, so two children are counted and not three.
    EXPECT_EQ(current->FidParent, parent);
    current->CancelBtn->click();
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ToDoEditView where idParent=:P0"), parent), 2);
}

TEST_F(ToDoDialogTest, shiftDeleteSkipsTheTrashAndTheTrashedToDoIsRestored) {
    TToDo* a = MakeToDo(QStringLiteral("Trash me"), TDateTime(), TDateTime());
    TToDo* b = MakeToDo(QStringLiteral("Gone"), TDateTime(), TDateTime());
    // The ids are kept in locals because each Read adds a list and the later steps work with ids
    // alone.
    const qint64 ida = a->idItem(), idb = b->idItem();
    Open(ida);
    // The argument tells whether Shift was held. Without it the to-do goes to the trash; with it
    // the row is gone from the trash and from the live to-dos alike, which is why both are read
    // for the second one.
    Dialog->DeleteBtnClick(false);
    EXPECT_NE(Read(ida, true), nullptr);
    Open(idb);
    Dialog->DeleteBtnClick(true);
    EXPECT_EQ(Read(idb, true), nullptr);
    EXPECT_EQ(Read(idb), nullptr);
    // From the trash the button restores.
    Open(ida, true);
    Dialog->LanguageChanged();
    EXPECT_EQ(Dialog->DeleteBtn->text(), GetLangStr(180));
    // The same handler restores when the editor was opened on a trashed to-do, so the argument
    // false does not move anything to the trash here.
    Dialog->DeleteBtnClick(false);
    EXPECT_NE(Read(ida), nullptr);
}

TEST_F(ToDoDialogTest, theCloseBoxAfterEditsAsksAndCancelDoesNot) {
    Open(0);
    Dialog->show();
    SetTitle(QStringLiteral("Draft"));
    NextAnswer = IDCANCEL;
    // The answer Cancel makes the close event be refused, so close() returns false and the window
    // stays with its edits.
    EXPECT_FALSE(Dialog->close());
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Save changes?")});
    Messages.clear();
    // The Cancel button already says that the edits are to be dropped, so the list of messages,
    // emptied above, has to stay empty.
    Dialog->CancelBtn->click();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_FALSE(Dialog->isVisible());
}

TEST_F(ToDoDialogTest, aFailedDefinitionWriteRollsBackAndTheNextOkStores) {
    Open(0);
    SetTitle(QStringLiteral("Fields"));
    // Stands in for the field dialog: it adds the definition to the editor's list, returns its
    // place in Index, and returns true for a confirmed dialog.
    ToDoDialogServices().EditField = [](QWidget*, TTaskFieldList& Fields, int& Index) {
        Index = int(Fields.AddField(QStringLiteral("Room"), 0));
        return true;
    };
    Dialog->AddFieldExecute();
    // Throws after the definitions were written and before the store is finished, the point at
    // which a failure would leave a field without its to-do. The exception passes on to the
    // caller, but the transaction has to be rolled back first: the count of "Room" is still 0.
    ToDoDialogServices().AfterFieldsWritten = [] { throw std::runtime_error("disk full"); };
    EXPECT_THROW(Store(), std::runtime_error);
    EXPECT_EQ(Dialog->FModalResult, mrNone);
    EXPECT_FALSE(Dialog->FDB->InTransaction(1));
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from TaskFieldFullView where Name='Room'")), 0);
    ToDoDialogServices().AfterFieldsWritten = {};
    // This flag makes the store write the definitions. Setting it here makes the retry write them
    // whatever the failed store left in the flag.
    Dialog->FFieldsChanged = true;
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrOk);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from TaskFieldFullView where Name='Room'")), 1);
    EXPECT_EQ(Read(Dialog->FToDo->idItem())->Title(), QStringLiteral("Fields"));
}

TEST_F(ToDoDialogTest, aCancelledAnchorQuestionWritesNoDefinitionsUntilTheStoreGoesOn) {
    TToDo* t = MakeToDo(QStringLiteral("Rep"), Day(5, 13, 9), Day(5, 15, 17));
    t->GetRepeatInfo().SetStartDate(Day(5, 13));
    t->GetRepeatInfo().SetRepeatEndType(retNoEnd);
    Lists.back()->Store(false);
    Open(t->idItem());
    ToDoDialogServices().EditField = [](QWidget*, TTaskFieldList& Fields, int& Index) {
        Index = int(Fields.AddField(QStringLiteral("Phase"), 0));
        return true;
    };
    Dialog->AddFieldExecute();
    Dialog->DateDTP->DateEdit()->setDate(QDate(2024, 5, 14));
    // The anchor question comes before the definitions: cancelling it writes
    // none; a store that goes on writes them.
    NextChoice = -1;
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrNone);
    // The pending definition is still marked after the cancelled question, so it is not lost: the
    // next store asks again, is answered with choice 1 and writes "Phase" once.
    EXPECT_TRUE(Dialog->FFieldsChanged);
    NextChoice = 1;
    Store();
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from TaskFieldFullView where Name='Phase'")), 1);
}

// ---- reminders and repeat ------------------------------------------------------------------

TEST_F(ToDoDialogTest, reminderRowsAddUpToFiveAndDeleteButtonsComeFromTwo) {
    Open(0);
    EXPECT_EQ(Dialog->ReminderRowList().size(), 1);
    // A single row has no delete button at all; the buttons are created when a second row comes.
    EXPECT_EQ(Dialog->ReminderRowList().front()->findChild<QToolButton*>(QStringLiteral("ReminderDelBtn")), nullptr);
    // One row plus four gives five, the limit at which the add button disappears.
    for (int i = 0; i < 4; ++i) Dialog->ReminderAddBtnClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(Dialog->ReminderRowList().size(), 5);
    EXPECT_FALSE(Dialog->ReminderAddBtn->isVisibleTo(Dialog.get()));
    EXPECT_NE(Dialog->ReminderRowList().front()->findChild<QToolButton*>(QStringLiteral("ReminderDelBtn")), nullptr);
    while (Dialog->ReminderRowList().size() > 1) Dialog->ReminderDelClick(Dialog->ReminderRowList().back());
    QWidget* last = Dialog->ReminderRowList().front();
    // Back at one row the button created earlier still exists and is merely hidden, so its
    // visibility is tested here, unlike at the start of the test. The add button is offered again
    // below the limit.
    EXPECT_FALSE(last->findChild<QToolButton*>(QStringLiteral("ReminderDelBtn"))->isVisibleTo(last));
    EXPECT_TRUE(Dialog->ReminderAddBtn->isVisibleTo(Dialog.get()));
}

TEST_F(ToDoDialogTest, aReminderAnHourBeforeTheStartFollowsATwoHourMove) {
    TToDo* t = MakeToDo(QStringLiteral("Remind"), Day(5, 14, 10), Day(5, 14, 11));
    // The reminder is stored as an absolute time, one hour before the start at 10:00. Moving the
    // start to 12:00 has to carry it from 9:00 to 11:00.
    t->Reminders().AddNew()->SetTime(Day(5, 14, 9));
    Lists.back()->Store(false);
    Open(t->idItem());
    ASSERT_TRUE(Dialog->ReminderCB->isChecked());
    Dialog->TimeDTP->SetTime(Day(5, 14, 12));
    // SetTime from code is followed by the handler that a user's change would run; that handler
    // shifts the reminders.
    Dialog->TimeDTPChange(Dialog->TimeDTP);
    EXPECT_NEAR(Dialog->RowTime(Dialog->ReminderRowList().front()).Value(), Day(5, 14, 11).Value(), 1e-6);
    Store();
    TToDo* stored = Read(t->idItem());
    // The reminders are not loaded with the to-do, so they are fetched before they are counted.
    stored->Reminders().Load(true);
    ASSERT_EQ(stored->Reminders().Count(), 1);
    EXPECT_NEAR(stored->Reminders().Get(0)->Time().Value(), Day(5, 14, 11).Value(), 1e-6);
}

TEST_F(ToDoDialogTest, anUntickedReminderProposesTheStartOrTheNextTenMinutes) {
    Open(0);
    // The test's clock stands at 9:30 on 10 May, so without a start the proposal is the next full
    // ten minutes, 9:40. Once a start is ticked, the unticked row follows it to 11 May 9:00.
    EXPECT_NEAR(Dialog->RowTime(Dialog->ReminderRowList().front()).Value(), Day(5, 10, 9, 40).Value(), 1e-6);
    Dialog->DateDTP->SetChecked(true);
    Dialog->DateDTP->DateEdit()->setDate(QDate(2024, 5, 11));
    Dialog->TimeDTP->SetTime(Day(5, 11, 9));
    Dialog->TimeDTPChange(Dialog->TimeDTP);
    EXPECT_NEAR(Dialog->RowTime(Dialog->ReminderRowList().front()).Value(), Day(5, 11, 9).Value(), 1e-6);
}

TEST_F(ToDoDialogTest, choosingAnEndSetsTheCountToTenOnlyForANeverEndingRuleWithoutCount) {
    // A never-ending rule beyond the twenty-year horizon makes no dates: its count is 0.
    TToDo* far = MakeToDo(QStringLiteral("Far"), TDateTime::Encode(2050, 1, 3, 9, 0), TDateTime());
    Open(far->idItem());
    Dialog->RepeatCB->setChecked(true);
    Dialog->RepeatCBClick();
    Dialog->NeverOnAfterCB->setCurrentIndex(0);
    // The entries are never, on date and after, at 0, 1 and 2. The index is set from code, so the
    // handler is called after it.
    Dialog->NeverOnAfterCBChange(true);
    ASSERT_EQ(Dialog->Rule().RepeatEndType(), retNoEnd);
    ASSERT_LE(Dialog->Rule().OccurCount(), 1);
    Dialog->NeverOnAfterCB->setCurrentIndex(2);
    Dialog->NeverOnAfterCBChange(true);
    EXPECT_EQ(Dialog->Rule().RepeatEndType(), retOccurrence);
    // Without a usable count, the change to "after" has to propose one, and 10 is that proposal.
    // The rule and the spin box are both checked, because one could be updated without the other.
    EXPECT_EQ(Dialog->Rule().OccurCount(), 10);
    EXPECT_TRUE(Dialog->FRepeatModified);
    EXPECT_EQ(Dialog->OccurUD->value(), 10);

    // A daily rule ending on the fifth day keeps its count of 5.
    TToDo* near = MakeToDo(QStringLiteral("Near"), Day(5, 13, 9), TDateTime());
    Open(near->idItem());
    Dialog->RepeatCB->setChecked(true);
    Dialog->RepeatCBClick();
    // Daily from 13 May to 17 May includes both ends: 13, 14, 15, 16 and 17, five occurrences.
    // That count is known, so switching to "after" has to keep 5 and must not put the proposed 10
    // over it.
    Dialog->Rule().SetEndDate(Day(5, 17));
    ASSERT_EQ(Dialog->Rule().OccurCount(), 5);
    Dialog->NeverOnAfterCB->setCurrentIndex(2);
    Dialog->NeverOnAfterCBChange(true);
    EXPECT_EQ(Dialog->Rule().OccurCount(), 5);
    EXPECT_EQ(Dialog->OccurUD->value(), 5);
}

TEST_F(ToDoDialogTest, aRegeneratingRuleLeavesOnlyTheRepeatBoxAndTheAdvancedButton) {
    TToDo* t = MakeToDo(QStringLiteral("Regen"), Day(5, 13, 9), TDateTime());
    Open(t->idItem());
    Dialog->RepeatCB->setChecked(true);
    Dialog->RepeatCBClick();
    EXPECT_TRUE(Dialog->RepeatTypeCB->isEnabled());
    // Regenerate is a plain field that tells no control about its change, so the update is called
    // by hand. The advanced button stays enabled because it is the way to change such a rule, and
    // the repeat box because it is the way to end it.
    Dialog->Rule().Regenerate = 2;
    Dialog->UpdateRepeatControls();
    EXPECT_FALSE(Dialog->RepeatTypeCB->isEnabled());
    EXPECT_FALSE(Dialog->RepeadUD->isEnabled());
    EXPECT_FALSE(Dialog->NeverOnAfterCB->isEnabled());
    EXPECT_TRUE(Dialog->RepeatCB->isEnabled());
    EXPECT_TRUE(Dialog->RepeatAdvBtn->isEnabled());
}

TEST_F(ToDoDialogTest, aMonthlyRuleOnDay31ShowsTheNoticeAndStores) {
    TToDo* t = MakeToDo(QStringLiteral("Month end"), TDateTime::Encode(2024, 5, 31, 9, 0), TDateTime());
    Open(t->idItem());
    Dialog->RepeatCB->setChecked(true);
    Dialog->RepeatCBClick();
    // Entry 2 makes the rule monthly. Its day comes from the start on 31 May, a day that not every
    // month has, hence the notice.
    Dialog->RepeatTypeCB->setCurrentIndex(2);
    Dialog->RepeatInfoChange();
    Store();
    EXPECT_TRUE(Messages.contains(QStringLiteral("Day 31")));
    EXPECT_TRUE(Read(t->idItem())->IsRepeating());
    // The store remembers the chosen end type as the proposal for later rules. The setting is
    // global, so TearDown resets it.
    EXPECT_EQ(Settings::ToDos::RepeatEndType.Get(), int(Dialog->Rule().RepeatEndType()));
}

TEST_F(ToDoDialogTest, completingARepeatingToDoStoresTheNextInstanceWithShiftedRemindersAndChildren) {
    TToDo* t = MakeToDo(QStringLiteral("Daily"), Day(5, 10, 9), Day(5, 10, 10));
    t->Reminders().AddNew()->SetTime(Day(5, 10, 8));
    TToDoRepeatInfo& rule = t->GetRepeatInfo();
    rule.SetStartDate(Day(5, 10));
    rule.SetRepeatType(rtDaily);
    rule.SetRepeatEndType(retOccurrence);
    // Five occurrences are left when the to-do is completed. The next instance takes one off and
    // carries the remaining four.
    rule.SetOccurCount(5);
    Lists.back()->Store(false);
    const qint64 id = t->idItem();
    const qint64 child = InsertToDo(QStringLiteral("Step"), id);
    Open(id);
    ASSERT_TRUE(Dialog->RepeatCB->isChecked());
    Dialog->CompletionCB->setCurrentText(QStringLiteral("100%"));
    Store();
    // The next instance has the same title, so it is found as the to-do called "Daily" whose id is
    // not the original's. A result of 0 means that none was made.
    const qint64 next = DB->ReadFieldAsInt64(
        QStringLiteral("select idToDo from ToDoEditView where Title='Daily' and idToDo<>:P0"), id);
    ASSERT_NE(next, 0);
    TToDo* instance = Read(next);
    // Start, due and reminder all move by the rule's one day: 9:00, 10:00 and 8:00 on 10 May
    // become the same times on 11 May. The reminder keeps its hour before the start.
    EXPECT_NEAR(instance->StartTime().Value(), Day(5, 11, 9).Value(), 1e-6);
    EXPECT_NEAR(instance->EndTime().Value(), Day(5, 11, 10).Value(), 1e-6);
    EXPECT_LT(instance->Completion(), 100);
    instance->Reminders().Load(true);
    ASSERT_EQ(instance->Reminders().Count(), 1);
    EXPECT_NEAR(instance->Reminders().Get(0)->Time().Value(), Day(5, 11, 8).Value(), 1e-6);
    instance->GetRepeatInfo().Load();
    EXPECT_EQ(instance->GetRepeatInfo().OccurCount(), 4);
    // The open work moves on: the child now belongs to the next instance. The completed original
    // keeps its row but loses its rule, otherwise completing it again would make the same instance
    // twice.
    EXPECT_EQ(Read(child)->idParent(), next);
    EXPECT_FALSE(Read(id)->IsRepeating());
}

// ---- custom fields -------------------------------------------------------------------------

TEST_F(ToDoDialogTest, customFieldRowsShowAndStoreEachKind) {
    const qint32 yesNo = AddField(QStringLiteral("Billable"), ftYesNo, {QStringLiteral("Yes"), QStringLiteral("No")});
    const qint32 check = AddField(QStringLiteral("Urgent"), ftCheckBox);
    const qint32 combo = AddField(QStringLiteral("Size"), ftComboBox, {QStringLiteral("S"), QStringLiteral("M")});
    const qint32 date = AddField(QStringLiteral("Birthday"), ftDate);
    const qint32 text = AddField(QStringLiteral("Site"), ftText);
    TToDo* t = MakeToDo(QStringLiteral("Fields"), TDateTime(), TDateTime());
    t->SetFieldByID(combo, QStringLiteral("M"));
    // A date field holds text in the form that ContactDateToStr gives, so the value is written
    // through the same function and not as a literal in the short date format.
    t->SetFieldByIDHTML(date, ContactDateToStr(TDateTime::EncodeDate(1900, 3, 5)));
    Lists.back()->Store(false);
    Open(t->idItem());
    ASSERT_TRUE(Dialog->UserFieldsSG->isVisibleTo(Dialog.get()) || Dialog->UserFieldsSG->rowCount() > 0);
    ASSERT_EQ(Dialog->UserFieldsSG->rowCount(), 5);
    // A yes/no field without value shows its second value; Space the first.
    const int yesRow = RowOf(QStringLiteral("Billable"));
    EXPECT_EQ(Dialog->UserFieldsSG->item(yesRow, 1)->text(), QStringLiteral("No"));
    // Space takes the place of a double choice: the unset field showed the second value, "No", and
    // the key switches it to the first, "Yes".
    PressSpaceOnRow(yesRow);
    EXPECT_EQ(Dialog->UserFieldsSG->item(yesRow, 1)->text(), QStringLiteral("Yes"));
    // The check box toggles by Space too.
    const int checkRow = RowOf(QStringLiteral("Urgent"));
    PressSpaceOnRow(checkRow);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(Dialog->RowEditor(checkRow))->isChecked());
    // Delete in the combo box clears its selection.
    auto* box = qobject_cast<QComboBox*>(Dialog->RowEditor(RowOf(QStringLiteral("Size"))));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), QStringLiteral("M"));
    QTest::keyClick(box, Qt::Key_Delete);
    // An index of -1 is an empty selection, which is stored as an empty value; the former "M" must
    // not survive.
    EXPECT_EQ(box->currentIndex(), -1);
    // A date in 1900 shows day and month only.
    EXPECT_EQ(Dialog->UserFieldsSG->item(RowOf(QStringLiteral("Birthday")), 1)->text(), QStringLiteral("05.03"));
    // A web address is opened by a double click.
    const int textRow = RowOf(QStringLiteral("Site"));
    Dialog->UserFieldsSG->item(textRow, 1)->setText(QStringLiteral("www.example.org"));
    // The handler takes row and column directly, and the link goes to the recording callback, so
    // no browser is started.
    Dialog->UserFieldsDoubleClick(textRow, 1);
    ASSERT_EQ(OpenedLinks.size(), 1);
    EXPECT_TRUE(OpenedLinks.front().contains(QStringLiteral("www.example.org")));
    Store();
    TToDo* stored = Read(t->idItem());
    EXPECT_EQ(stored->GetFieldByID(yesNo), QStringLiteral("Yes"));
    // A ticked check box is stored as the text "Yes", the same word as the yes/no field's first
    // value in this test.
    EXPECT_EQ(stored->GetFieldByID(check), QStringLiteral("Yes"));
    EXPECT_TRUE(stored->GetFieldByID(combo).isEmpty());
    EXPECT_EQ(stored->GetFieldByID(text), QStringLiteral("www.example.org"));
}

TEST_F(ToDoDialogTest, aWebAddressValueIsDrawnBlueAndEmptyCellsShowPlaceholders) {
    SetLangTexts({{1987, QStringLiteral("Field name")}, {1988, QStringLiteral("Value")}});
    AddField(QStringLiteral("Link"), ftText);
    AddField(QStringLiteral("Other"), ftText);
    TToDo* t = MakeToDo(QStringLiteral("Blue"), TDateTime(), TDateTime());
    Open(t->idItem());
    // Makes row 0 the selected one; the colours of the names below depend on it.
    Dialog->UserFieldsSG->setCurrentCell(0, 1);
    QString text = QStringLiteral("www.example.org");
    // The function takes the text by reference and may replace it: an empty cell gets its
    // placeholder, so one call gives both the colour and the text to draw. An invalid colour means
    // that the cell keeps its normal one, which is why the text is set anew before each call.
    EXPECT_EQ(Dialog->FieldCellColor(0, 1, text), QColor(Qt::blue));
    text = QStringLiteral("plain words");
    EXPECT_FALSE(Dialog->FieldCellColor(0, 1, text).isValid());
    text.clear();
    EXPECT_EQ(Dialog->FieldCellColor(0, 1, text), QColor(0x99, 0x99, 0x99));
    EXPECT_EQ(text, QStringLiteral("Value"));
    text.clear();
    Dialog->FieldCellColor(1, 0, text);
    EXPECT_EQ(text, QStringLiteral("Field name"));
    // Names of rows other than the selected one are grey.
    text = QStringLiteral("Other");
    EXPECT_EQ(Dialog->FieldCellColor(1, 0, text), QColor(0x99, 0x99, 0x99));
    text = QStringLiteral("Link");
    EXPECT_FALSE(Dialog->FieldCellColor(0, 0, text).isValid());
}

TEST_F(ToDoDialogTest, spaceDoesNothingWhileTheEditorIsLocked) {
    AddField(QStringLiteral("Billable"), ftYesNo, {QStringLiteral("Yes"), QStringLiteral("No")});
    AddField(QStringLiteral("Urgent"), ftCheckBox);
    TToDo* t = MakeToDo(QStringLiteral("Locked"), TDateTime(), TDateTime());
    Open(t->idItem());
    Dialog->ReadOnlyCB->setChecked(true);
    Dialog->ReadOnlyCBClick();
    // Cleared after the read-only click, so a flag that is set at the end can come only from the
    // two presses of Space.
    Dialog->FModified = false;
    PressSpaceOnRow(RowOf(QStringLiteral("Billable")));
    EXPECT_EQ(Dialog->UserFieldsSG->item(RowOf(QStringLiteral("Billable")), 1)->text(), QStringLiteral("No"));
    PressSpaceOnRow(RowOf(QStringLiteral("Urgent")));
    EXPECT_FALSE(qobject_cast<QCheckBox*>(Dialog->RowEditor(RowOf(QStringLiteral("Urgent"))))->isChecked());
    EXPECT_FALSE(Dialog->FModified);
}

TEST_F(ToDoDialogTest, deletingAFieldAsksOnlyWhenAToDoUsesItOnALocalDatabase) {
    const qint32 used = AddField(QStringLiteral("Used"), ftText);
    AddField(QStringLiteral("Unused"), ftText);
    TToDo* t = MakeToDo(QStringLiteral("Holder"), TDateTime(), TDateTime());
    t->SetFieldByID(used, QStringLiteral("value"));
    Lists.back()->Store(false);
    Open(t->idItem());
    Dialog->UserFieldsSG->setCurrentCell(RowOf(QStringLiteral("Unused")), 0);
    Dialog->DelFieldBtnClick();
    // "Unused" has no value in any to-do, so it goes without a question. "Used" has one, which
    // makes the editor ask; the answer No keeps the row.
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(Dialog->UserFieldsSG->rowCount(), 1);
    NextAnswer = IDNO;
    Dialog->UserFieldsSG->setCurrentCell(RowOf(QStringLiteral("Used")), 0);
    Dialog->DelFieldBtnClick();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Values exist. Delete?")});
    EXPECT_EQ(Dialog->UserFieldsSG->rowCount(), 1);
    NextAnswer = IDYES;
    // The refused deletion left the current row where it was, so the second click means the same
    // field.
    Dialog->DelFieldBtnClick();
    EXPECT_EQ(Dialog->UserFieldsSG->rowCount(), 0);
    // A grid without rows is hidden, not shown empty.
    EXPECT_FALSE(Dialog->UserFieldsSG->isVisibleTo(Dialog.get()));
    Store();
    TTaskFieldList fields(*DB, itToDo);
    EXPECT_EQ(fields.EnabledCount(), 0);
}

TEST_F(ToDoDialogTest, addingAFieldAndCancellingStillRewritesTheDefinitions) {
    Open(0);
    // The page's actions show with the page.
    Dialog->CustomBtnClick();
    EXPECT_FALSE(Dialog->UserFieldsSG->isVisibleTo(Dialog.get()));
    EXPECT_TRUE(Dialog->AddField->isVisible());
    EXPECT_TRUE(Dialog->AddField->isEnabled());
    EXPECT_FALSE(Dialog->EditField->isEnabled());
    // Plays a field dialog that was cancelled. The definitions are marked as changed all the same,
    // so the next store writes them again, while no row is added to the grid.
    ToDoDialogServices().EditField = [](QWidget*, TTaskFieldList&, int&) { return false; };
    Dialog->AddFieldExecute();
    EXPECT_TRUE(Dialog->FFieldsChanged);
    EXPECT_EQ(Dialog->UserFieldsSG->rowCount(), 0);
}

TEST_F(ToDoDialogTest, theFieldDialogNeedsANameAndOffersNoPhoneOrAddressForToDoFields) {
    TTaskFieldList fields(*DB, itToDo);
    TContFieldDialog dlg;
    dlg.FFields = &fields;
    // An index of -1 asks for a new field. After OK it holds the place of the field that was made,
    // which is how the caller finds it.
    dlg.FIndex = -1;
    dlg.Prepare();
    for (int i = 0; i < dlg.TypeCB->count(); ++i) {
        // The items' data are the places in the text of field kinds: Text is 0, Phone 1, Address
        // 2, and List, used below, 4. Items are compared by data and not by position, because
        // leaving two kinds out shifts the positions.
        EXPECT_NE(dlg.TypeCB->itemData(i).toInt(), 1);
        EXPECT_NE(dlg.TypeCB->itemData(i).toInt(), 2);
    }
    EXPECT_FALSE(dlg.OKBtn->isEnabled());
    // A name of blanks counts as no name, so the text is expected to be trimmed before it is
    // tested.
    dlg.NameCB->setEditText(QStringLiteral("   "));
    EXPECT_FALSE(dlg.OKBtn->isEnabled());
    dlg.NameCB->setEditText(QStringLiteral("Colour"));
    dlg.TypeCB->setCurrentIndex(dlg.TypeCB->findData(4));
    EXPECT_FALSE(dlg.OKBtn->isEnabled()); // a list needs values
    dlg.ValuesLB->addItems({QStringLiteral("Red"), QStringLiteral("Blue")});
    // Filling the list box from code does not run the dialog's own handlers, so the state of OK is
    // worked out again by hand.
    dlg.UpdateButtons();
    ASSERT_TRUE(dlg.OKBtn->isEnabled());
    dlg.OKBtnClick();
    ASSERT_GE(dlg.FIndex, 0);
    TBaseField* field = fields.Get(dlg.FIndex);
    EXPECT_EQ(field->GetName(), QStringLiteral("Colour"));
    EXPECT_EQ(field->GetFieldType(), ftComboBox);
    EXPECT_EQ(field->Values(), (QStringList{QStringLiteral("Red"), QStringLiteral("Blue")}));
}

// ---- the switch to a new event -------------------------------------------------------------

TEST_F(ToDoDialogTest, aNewToDoWithATimedStartAndABareDueBecomesAnAllDayEvent) {
    Open(0);
    Dialog->DateDTP->SetChecked(true);
    Dialog->DateDTP->DateEdit()->setDate(QDate(2024, 5, 14));
    Dialog->TimeDTP->SetTime(Day(5, 14, 10));
    Dialog->EndDateDTP->SetChecked(true);
    Dialog->EndDateDTP->DateEdit()->setDate(QDate(2024, 5, 15));
    // The due is left without a time. A timed start at 10:00 with such a due covers whole days, so
    // the event is expected to be all-day from 14 to 15 May, with the 15th as its last day and not
    // the 16th.
    Dialog->EndTimeDTP->SetNone();
    SetTitle(QStringLiteral("Trip"));
    Dialog->NewItemCB->setCurrentIndex(0);
    Dialog->NewItemCBChange();
    // The event editor is embedded as a second form in the to-do editor's window. The cast checks
    // that it really is the event editor and gives access to its controls.
    auto* event = dynamic_cast<TTaskDialog*>(Dialog->FSecondForm.data());
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(Dialog->SecondPan->isVisibleTo(Dialog.get()));
    EXPECT_TRUE(event->AllDayCB->isChecked());
    EXPECT_EQ(event->DateDTP->date(), QDate(2024, 5, 14));
    EXPECT_EQ(event->EndDateDTP->date(), QDate(2024, 5, 15));
    // The to-do's own box goes back to its own entry although the event was chosen. It is hidden
    // now, and it has to read "to-do" when the user returns to this page.
    EXPECT_EQ(Dialog->NewItemCB->currentIndex(), 1);
    EXPECT_EQ(Dialog->windowTitle(), GetLangStr(2220));
}

namespace {
// Table pictures with the event's (21) and the to-do's (22) in colours of their own.
struct TItemPictures {
    // A table of its own, so the test does not depend on the program's pictures. Thirty entries
    // are enough to contain the two places that the editors ask for.
    TImageList Table{nullptr, QStringLiteral("TableIL"), 16, 16};
    TItemPictures() {
        for (int i = 0; i < 30; ++i) {
            QImage image(16, 16, QImage::Format_ARGB32);
            // All other places are grey, so a window that takes a wrong picture matches neither
            // the event's nor the to-do's.
            image.fill(i == 21 ? Qt::blue : i == 22 ? Qt::green : Qt::gray);
            Table.Add(image);
        }
        SetMainImageList(TMainImageList::TableIL, &Table);
    }
    // The pointer is withdrawn before the member Table is destroyed, which happens after this
    // body. The program's list would otherwise point at a dead table.
    ~TItemPictures() { SetMainImageList(TMainImageList::TableIL, nullptr); }
    bool Shows(const QWidget& Window, int Index) const {
        // Compares pixels, since icons have no useful equality. Both images are brought to one
        // format first, because images of different formats do not compare as equal.
        return Window.windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) ==
               Table.Image(Index).convertToFormat(QImage::Format_ARGB32);
    }
};

// Writes a small file into the temporary folder and returns its full path, or an empty string when
// the file cannot be opened. The data are on the disk once the function has returned, since the
// QFile closes at its end.
QString WriteFileIn(const TempFolder& Folder, const QString& Name, const QByteArray& Data) {
    QFile f(Folder.File(Name));
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(Data);
    return f.fileName();
}
} // namespace

TEST_F(ToDoDialogTest, aNewToDoSwitchedToAnEventKeepsItsFilesAndShowsTheEventPicture) {
    // Set up before Open, because the editor takes its window picture while it is being filled.
    TItemPictures pictures;
    TempFolder files;
    Open(0);
    EXPECT_TRUE(pictures.Shows(*Dialog, 22));
    SetTitle(QStringLiteral("Trip"));
    Dialog->ShownAttachments()->AddFiles(QStringList{WriteFileIn(files, QStringLiteral("plan.txt"), "plan")}, 0,
                                         false);
    ASSERT_EQ(Dialog->FToDo->GetAttachments().Count(), 1);
    Dialog->NewItemCB->setCurrentIndex(0);
    Dialog->NewItemCBChange();
    auto* event = dynamic_cast<TTaskDialog*>(Dialog->FSecondForm.data());
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(pictures.Shows(*Dialog, 21));
    // The event has taken over the file from the unstored to-do, so it is found in the list that
    // the event editor shows.
    ASSERT_EQ(event->ShownAttachments()->GetAttachments()->Count(), 1);
    EXPECT_EQ(event->ShownAttachments()->GetAttachments()->Get(0)->FileName(), QStringLiteral("plan.txt"));
    // Back to the to-do and again to the event: one copy of the file, each face its picture.
    event->NewItemCB->setCurrentIndex(1);
    event->NewItemCBChange();
    EXPECT_TRUE(pictures.Shows(*Dialog, 22));
    Dialog->NewItemCB->setCurrentIndex(0);
    Dialog->NewItemCBChange();
    EXPECT_TRUE(pictures.Shows(*Dialog, 21));
    event->FModalResult = mrOk;
    // Confirms the embedded event as Store does for the to-do. The file is then counted in the
    // database: two switches to the event must still leave one copy, so switching must not add the
    // file again.
    event->OKBtnClick(event->OKBtn);
    const qint64 id = DB->ReadFieldAsInt64(QStringLiteral("select max(idTask) from TaskEditView"));
    ASSERT_NE(id, 0);
    TAttachmentList stored(*DB, id);
    stored.Load(true);
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->FileName(), QStringLiteral("plan.txt"));
}

TEST_F(ToDoDialogTest, theEmbeddedEventEditorSwitchesBackToTheToDo) {
    Open(0);
    SetTitle(QStringLiteral("Trip"));
    Dialog->NewItemCB->setCurrentIndex(0);
    Dialog->NewItemCBChange();
    auto* event = dynamic_cast<TTaskDialog*>(Dialog->FSecondForm.data());
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(event->NewItemCB->isEnabled());
    event->NewItemCB->setCurrentIndex(1);
    event->NewItemCBChange();
    EXPECT_FALSE(Dialog->SecondPan->isVisibleTo(Dialog.get()));
    EXPECT_TRUE(Dialog->MainPan->isVisibleTo(Dialog.get()));
    EXPECT_EQ(Dialog->windowTitle(), GetLangStr(2221));
    EXPECT_EQ(event->NewItemCB->currentIndex(), 0);
    // The same event editor is shown again by the next switch.
    Dialog->NewItemCB->setCurrentIndex(0);
    Dialog->NewItemCBChange();
    // The second form is kept when its page is hidden. Getting the same object back means that
    // what was entered in the event is still there after a detour to the to-do.
    EXPECT_EQ(Dialog->FSecondForm.data(), event);
    EXPECT_TRUE(Dialog->SecondPan->isVisibleTo(Dialog.get()));
}

TEST_F(ToDoDialogTest, aNewEventEditorSwitchesToAnEmbeddedToDoWithItsTitleAndTimesAndFiles) {
    TItemPictures pictures;
    TempFolder files;
    // Makes the to-do editor available to the event editor, which reaches it through hooks.
    // TearDown clears those hooks again.
    InstallToDoDialog();
    auto* event = new TTaskDialog();
    event->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window is owned by the test and deletes itself neither on closing nor otherwise. Its
    // embedded to-do editor is freed with it at the end of the test, before TearDown closes the
    // database.
    std::unique_ptr<TTaskDialog> owner(event);
    event->FStartTime = Day(5, 14, 9);
    event->FEndTime = Day(5, 14, 10);
    event->FSubject = QStringLiteral("Dentist");
    event->FormShow();
    EXPECT_TRUE(pictures.Shows(*event, 21));
    event->ShownAttachments()->AddFiles(QStringList{WriteFileIn(files, QStringLiteral("agenda.txt"), "agenda")}, 0,
                                        false);
    ASSERT_TRUE(event->NewItemCB->isEnabled());
    event->NewItemCB->setCurrentIndex(1);
    event->NewItemCBChange();
    auto* todo = dynamic_cast<TToDoDialog*>(event->FSecondForm.data());
    ASSERT_NE(todo, nullptr);
    EXPECT_TRUE(event->SecondPan->isVisibleTo(event));
    EXPECT_FALSE(event->MainPan->isVisibleTo(event));
    EXPECT_EQ(event->windowTitle(), GetLangStr(2221));
    // As in the other direction, the hidden page's box returns to its own entry: 0 for the event
    // here, and 1 for the to-do at the end of the test.
    EXPECT_EQ(event->NewItemCB->currentIndex(), 0);
    EXPECT_EQ(todo->TitleEd->GetText(), QStringLiteral("Dentist"));
    EXPECT_TRUE(todo->DateDTP->Checked());
    EXPECT_EQ(todo->DateDTP->Date().DatePart().Value(), Day(5, 14, 9).DatePart().Value());
    EXPECT_TRUE(todo->EndDateDTP->Checked());
    EXPECT_TRUE(pictures.Shows(*event, 22));
    ASSERT_EQ(todo->FToDo->GetAttachments().Count(), 1);
    EXPECT_EQ(todo->ShownAttachments()->GetAttachments()->Get(0)->FileName(), QStringLiteral("agenda.txt"));
    // The embedded to-do's own box hands back to the event page.
    ASSERT_TRUE(todo->NewItemCB->isEnabled());
    // The embedded editor has no window of its own to switch, so its box has to bring back the
    // event's page, title and picture in the window around it.
    todo->NewItemCB->setCurrentIndex(0);
    todo->NewItemCBChange();
    EXPECT_TRUE(event->MainPan->isVisibleTo(event));
    EXPECT_FALSE(event->SecondPan->isVisibleTo(event));
    EXPECT_EQ(event->windowTitle(), GetLangStr(2220));
    EXPECT_TRUE(pictures.Shows(*event, 21));
    EXPECT_EQ(todo->NewItemCB->currentIndex(), 1);
}

TEST_F(ToDoDialogTest, anAllDayEventSwitchedToAToDoIsDueOnItsLastDayWithoutTime) {
    InstallToDoDialog();
    auto* event = new TTaskDialog();
    event->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<TTaskDialog> owner(event);
    event->FStartTime = Day(5, 14, 0);
    // The end of an all-day event is exclusive: midnight on 15 May closes 14 May. Passed on as a
    // due, it fits the to-do's own rule, by which a midnight due is shown as the day before
    // without a time.
    event->FEndTime = Day(5, 15, 0);
    event->FAllDay = true;
    event->FormShow();
    ASSERT_TRUE(event->AllDayCB->isChecked());
    event->NewItemCB->setCurrentIndex(1);
    event->NewItemCBChange();
    auto* todo = dynamic_cast<TToDoDialog*>(event->FSecondForm.data());
    ASSERT_NE(todo, nullptr);
    ASSERT_TRUE(todo->EndDateDTP->Checked());
    EXPECT_EQ(todo->EndDateDTP->DateEdit()->date(), QDate(2024, 5, 14)) << "the event's last day";
    EXPECT_FALSE(todo->EndTimeDTP->HasTime()) << "a due at midnight shows without time";
    EXPECT_TRUE(todo->EndDateClearBtn->isVisibleTo(todo));
    EXPECT_TRUE(todo->DateDTP->Checked());
    EXPECT_EQ(todo->DateDTP->DateEdit()->date(), QDate(2024, 5, 14));
}

// ---- the definitions' rights and the grid's bad input -----------------------------------------

TEST_F(ToDoDialogTest, withoutTheFieldDefinitionRightAddAndEditAreDisabled) {
    AddField(QStringLiteral("Kept"), ftText);
    Exec(QStringLiteral("update USERS set EDITCONTFIELD=0 where NAME='SYSDBA'"));
    // Main has been open since SetUp with the right granted. Its rights have to be reset for the
    // changed row in USERS to take effect.
    Main->ResetRights();
    TToDo* t = MakeToDo(QStringLiteral("No right"), TDateTime(), TDateTime());
    Open(t->idItem());
    Dialog->CustomBtnClick();
    EXPECT_FALSE(Dialog->AddField->isEnabled());
    EXPECT_FALSE(Dialog->EditField->isEnabled());
    EXPECT_FALSE(Dialog->DelFieldBtn->isEnabled());
    // The disabled action is called directly below, and this callback fails the test if it opens
    // the dialog. The right thus has to be checked in the handler too, not just shown by greying
    // the button.
    ToDoDialogServices().EditField = [](QWidget*, TTaskFieldList&, int&) {
        ADD_FAILURE() << "the dialog must not open";
        return false;
    };
    Dialog->AddFieldExecute();
    EXPECT_FALSE(Dialog->FFieldsChanged);
}

TEST_F(ToDoDialogTest, aBlankNameKeepsTheDefinitionsNameAndACheckListKeepsOnlyItsItems) {
    AddField(QStringLiteral("Colours"), ftCheckList, {QStringLiteral("Red"), QStringLiteral("Blue")});
    // The new definition is the single one in the table, so place 0 is enough to get its id.
    // AddField returns the same id.
    const qint32 list = TTaskFieldList(*DB, itToDo).Get(0)->idField();
    TToDo* t = MakeToDo(QStringLiteral("Grid"), TDateTime(), TDateTime());
    Open(t->idItem());
    ToDoDialogServices().CheckList = [](QWidget*, const QString& Caption, const QStringList& Items, QString& Checked) {
        EXPECT_EQ(Caption, QStringLiteral("Colours"));
        EXPECT_EQ(Items.size(), 2);
        // "Green" is not among the field's items. The cell shows the answer as given, and the
        // store drops what the definition does not know, so "Red" alone remains.
        Checked = QStringLiteral("Red,Green");
        return true;
    };
    Dialog->CheckListBtnClick(0);
    EXPECT_EQ(Dialog->UserFieldsSG->item(0, 1)->text(), QStringLiteral("Red,Green"));
    // Emptying the name marks the definitions as changed, but a blank name is not written: the
    // stored definition is still called "Colours".
    Dialog->UserFieldsSG->item(0, 0)->setText(QString());
    EXPECT_TRUE(Dialog->FFieldsChanged);
    Store();
    TTaskFieldList fields(*DB, itToDo);
    EXPECT_EQ(fields.Get(fields.IndexOfField(list, false))->GetName(), QStringLiteral("Colours"));
    EXPECT_EQ(Read(t->idItem())->GetFieldByID(list), QStringLiteral("Red"));
}

TEST_F(ToDoDialogTest, theDateFieldFrameReadsTypedTextAndReportsAPickedDate) {
    TDateFieldFrame frame;
    frame.Load(7, TDateTime());
    // Without a date of its own, the frame offers today to its calendar, while the field's value
    // stays empty.
    EXPECT_EQ(frame.CalendarDate().Value(), Today.Value());
    // Text that cannot be read gives 0, no date, and not an error. A readable text also moves the
    // calendar to its date.
    EXPECT_EQ(frame.SetTextDate(QStringLiteral("not a date")).Value(), 0);
    EXPECT_EQ(frame.SetTextDate(QStringLiteral("17.11.1984")).Value(), TDateTime::EncodeDate(1984, 11, 17).Value());
    EXPECT_EQ(frame.CalendarDate().Value(), TDateTime::EncodeDate(1984, 11, 17).Value());
    int changes = 0;
    frame.OnDateChange = [&](TDateFieldFrame& Sender) {
        ++changes;
        EXPECT_EQ(Sender.Date().Value(), TDateTime::EncodeDate(2024, 6, 1).Value());
    };
    // The picked value has a time of 15:00, which the frame drops: the callback expects the bare
    // date. The count makes sure that the callback ran, since the check inside it would be skipped
    // silently otherwise.
    frame.PickDate(TDateTime::Encode(2024, 6, 1, 15, 0));
    EXPECT_EQ(changes, 1);
}

TEST_F(ToDoDialogTest, theCustomStatusTakesTheDefaultReadMaskOfNewItems) {
    SetLangTexts({{239, QStringLiteral("Public|Private|Custom")}, {3464, QStringLiteral("Choose users...")}});
    TToDo* t = MakeToDo(QStringLiteral("Status"), TDateTime(), TDateTime());
    Open(t->idItem());
    // The custom entry is offered while new items have a read mask of their own.
    Dialog->FDB->SetNewItemAccess(6, 6);
    Dialog->LanguageChanged();
    // The entries are put in by hand so that the third, custom, is there to be chosen whatever the
    // editor had offered.
    Dialog->StatusCB->clear();
    for (int i = 0; i < 3; ++i) Dialog->StatusCB->addItem(GetLangStrItem(239, i));
    Dialog->StatusCB->setCurrentIndex(2);
    Dialog->FModified = false;
    Dialog->StatusCBChange();
    EXPECT_TRUE(Dialog->FModified);
    Store();
    // The 6 is the default mask set above. Choosing the custom entry takes it over without asking
    // for users.
    EXPECT_EQ(Read(t->idItem())->Access(), quint64(6));
}

TEST_F(ToDoDialogTest, answeringYesToTheCloseQuestionStoresAndCloses) {
    Open(0);
    Dialog->show();
    SetTitle(QStringLiteral("Kept by the question"));
    NextAnswer = IDYES;
    // Yes stores first and then lets the window close. The editor survives the close because Open
    // switched off its deletion, so the id can be read from it below.
    EXPECT_TRUE(Dialog->close());
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Save changes?")});
    const qint64 id = Dialog->FToDo->idItem();
    EXPECT_EQ(Read(id)->Title(), QStringLiteral("Kept by the question"));
}

// ---- category and users entries, links, attachments, templates, bounds ----------------------

TEST_F(ToDoDialogTest, theChosenCategoryIsStoredAndAStoredOneSurvivesAnotherEdit) {
    TCategoryList categories(*DB);
    TCategory* blue = categories.AddNew();
    blue->SetName(QStringLiteral("Blue"));
    categories.Store(false);
    TToDo* t = MakeToDo(QStringLiteral("Coloured"), TDateTime(), TDateTime());
    Open(t->idItem());
    QComboBox* box = Dialog->CategoryCB;
    const int at = box->findText(QStringLiteral("Blue"));
    // Above 0 means both that the category was found, since a miss gives -1, and that the first
    // entry is not a category.
    ASSERT_GT(at, 0);
    box->setCurrentIndex(at);
    // setCurrentIndex does not emit activated, which stands for a user's choice, so the signal is
    // emitted by hand.
    emit box->activated(at);
    // The choice is taken over by the editor's object at once, before anything is stored.
    EXPECT_EQ(Dialog->FToDo->Category().idCategory(), blue->idCategory());
    Store();
    EXPECT_EQ(Read(t->idItem())->Category().idCategory(), blue->idCategory());
    // Opened again and stored with an edit of the title only: the category stays.
    Open(t->idItem());
    EXPECT_EQ(Dialog->CategoryCB->currentText(), QStringLiteral("Blue"));
    SetTitle(QStringLiteral("Renamed"));
    Store();
    EXPECT_EQ(Read(t->idItem())->Category().idCategory(), blue->idCategory());
}

TEST_F(ToDoDialogTest, theCategoryEntryOpensTheDialogAndTheFocusedCategoryBecomesTheToDos) {
    SetLangTexts({{2003, QStringLiteral("Edit categories...")}});
    TCategoryList categories(*DB);
    TCategory* red = categories.AddNew();
    red->SetName(QStringLiteral("Red"));
    categories.Store(false);
    const qint32 redID = red->idCategory();
    int opened = 0;
    // Plays the category dialog. Category goes in as the to-do's present one, 0 for none, and
    // comes out as the one focused at the end; returning true accepts it.
    TaskDialogServices().ExecuteCategoryDialog = [&](QWidget*, int& Category) {
        ++opened;
        EXPECT_EQ(Category, 0);
        // A category made in the dialog and focused there.
        TCategoryList more(*DB);
        more.Load();
        TCategory* green = more.AddNew();
        green->SetName(QStringLiteral("Green"));
        more.Store(false);
        Category = green->idCategory();
        return true;
    };
    TToDo* t = MakeToDo(QStringLiteral("Sorted"), TDateTime(), TDateTime());
    Open(t->idItem());
    QComboBox* box = Dialog->CategoryCB;
    // The entry that opens the dialog is the last one in the box. It is an action and not a
    // category, so it must not remain as the selected text.
    const int last = box->count() - 1;
    ASSERT_EQ(box->itemText(last), QStringLiteral("Edit categories..."));
    Dialog->FModified = false;
    box->setCurrentIndex(last);
    emit box->activated(last);
    // The callback refers to locals of this test, so it is removed as soon as it has done its
    // work.
    TaskDialogServices() = TTaskDialogServices();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(Dialog->FModified);
    EXPECT_EQ(box->currentText(), QStringLiteral("Green"));
    EXPECT_NE(box->findText(QStringLiteral("Red")), -1);
    // The box was filled again after the dialog: the new category is in it, the old one still is,
    // and the action is back at the end.
    EXPECT_EQ(box->itemText(box->count() - 1), QStringLiteral("Edit categories..."));
    Store();
    const qint32 stored = Read(t->idItem())->Category().idCategory();
    EXPECT_NE(stored, 0);
    EXPECT_NE(stored, redID);
}

TEST_F(ToDoDialogTest, linksAddedInTheEditorKeepTheStoredOnes) {
    TToDo* t = MakeToDo(QStringLiteral("Linked"), TDateTime(), TDateTime());
    // Written by SQL, so the to-do's object knows nothing of this link and the editor has to find
    // it in the database. A store that wrote the added link alone would lose it.
    Exec(QStringLiteral("insert into Links (idLink, idItem, NonText, Link) values (990001, %1, 1, '/notes/11')")
             .arg(t->idItem()));
    Open(t->idItem());
    // What the links page or the participants add goes beside the stored link.
    Dialog->FToDo->GetNonTextLinks().AddNew()->SetLink(QStringLiteral("/contacts/12"));
    SetTitle(QStringLiteral("Linked twice"));
    Store();
    // Text links are left out by NonText=1. Ordering by the link makes the comparison below
    // independent of the ids.
    TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Link from Links where idItem=:P0 and NonText=1 order by Link"));
    q.Params()[0].SetAsInt64(t->idItem());
    q.ExecQuery();
    QStringList links;
    while (!q.Eof()) {
        links << q.Fields(0).AsString();
        q.Next();
    }
    q.Close();
    EXPECT_EQ(links, (QStringList{QStringLiteral("/contacts/12"), QStringLiteral("/notes/11")}));
}

TEST_F(ToDoDialogTest, theAttachmentViewsFollowTheModuleSettingAndTheLock) {
    TToDo* t = MakeToDo(QStringLiteral("Files"), TDateTime(), TDateTime());
    for (const bool listMode : {false, true}) {
        // The setting is read when the editor is filled, so it is changed before Open and not on
        // an open window.
        SetAttachmentListMode(AttachmentModuleIndex(itToDo), listMode);
        Open(t->idItem());
        // The page button exists only for the list page; the other view is hidden.
        EXPECT_EQ(Dialog->AttachmentsBtn->isVisibleTo(Dialog.get()), listMode);
        EXPECT_EQ(Dialog->ShownAttachments(),
                  listMode ? static_cast<TAttachmentsFrame*>(Dialog->AttachmFilesFrame2)
                           : static_cast<TAttachmentsFrame*>(Dialog->AttachmFilesFrame1));
        EXPECT_FALSE(Dialog->AttachmFilesFrame2->GetReadOnly());
        Dialog->ReadOnlyCB->setChecked(true);
        Dialog->ReadOnlyCBClick();
        // Both frames are checked, the hidden one too, so that the lock does not depend on which
        // view is shown.
        EXPECT_TRUE(Dialog->AttachmFilesFrame2->GetReadOnly());
        EXPECT_TRUE(Dialog->AttachmFilesFrame1->GetReadOnly());
        EXPECT_FALSE(Dialog->TemplatePanelFrame1->isEnabled());
    }
    // TearDown does not reset this setting, so the test puts it back itself for the tests that
    // follow.
    SetAttachmentListMode(AttachmentModuleIndex(itToDo), false);
}

TEST_F(ToDoDialogTest, aToDoFromAMessageCopiesItsFilesButNotItsInlinePictures) {
    TAttachmentList source(*DB, 0);
    TAttachment* file = source.AddNew();
    file->SetFileName(QStringLiteral("plan.txt"));
    file->LoadDataFromStream(TMemoryStream(QByteArray("plan")));
    TAttachment* picture = source.AddNew();
    picture->SetFileName(QStringLiteral("logo.png"));
    // A content id marks a picture that the message's text refers to. The file without one is a
    // real attachment and is the only one of the two that is copied.
    picture->CID = QStringLiteral("logo@1");
    picture->LoadDataFromStream(TMemoryStream(QByteArray("png")));
    CreateToDoFrom(QStringLiteral("From mail"), QString(), &source, nullptr, true);
    // The newest to-do is the one made from the message.
    const qint64 id = DB->ReadFieldAsInt64(QStringLiteral("select max(idToDo) from ToDoEditView"));
    ASSERT_NE(id, 0);
    EXPECT_EQ(Read(id)->Title(), QStringLiteral("From mail"));
    TAttachmentList stored(*DB, id);
    stored.Load(false);
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->FileName(), QStringLiteral("plan.txt"));
}

TEST_F(ToDoDialogTest, theTemplatesPanelOffersTheToDoTemplates) {
    {
        TTemplateList templates(*DB);
        for (const auto& [type, name] : {std::pair{ttToDo, QStringLiteral("Weekly report")},
                                         std::pair{ttTask, QStringLiteral("Meeting")}}) {
            TTemplate* t = templates.AddNew();
            t->SetTemplateType(type);
            t->SetName(name);
            t->SetText({QStringLiteral("Title=") + name});
        }
        templates.Store(false);
    }
    Open(0);
    QComboBox* box = Dialog->TemplatePanelFrame1->TemplatesCB;
    // Templates of both kinds are in the table. Finding one and missing the other shows that the
    // panel filters by kind.
    EXPECT_NE(box->findText(QStringLiteral("Weekly report")), -1);
    EXPECT_EQ(box->findText(QStringLiteral("Meeting")), -1);
    // A choice reaches the templates' handler with this editor.
    TToDoDialog* seen = nullptr;
    // The callback notes which editor it was called with; comparing the pointers shows that it ran
    // and that it received this one.
    Dialog->FOnTemplateChange = [&](TToDoDialog& D) { seen = &D; };
    const int at = box->findText(QStringLiteral("Weekly report"));
    box->setCurrentIndex(at);
    emit box->activated(at);
    EXPECT_EQ(seen, Dialog.get());
}

TEST_F(ToDoDialogTest, theWindowRectangleIsRememberedUnlessBeyondTheScreen) {
    // Forgets a rectangle that may have been stored before, so the size found below was written by
    // this window.
    Settings::Layout::SetWindowBounds(QStringLiteral("ToDoEd"), QRect());
    Open(0);
    Dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
    Dialog->resize(640, 480);
    // The rectangle need not be written at the moment of the resize, so the test waits for it, at
    // most five seconds.
    ASSERT_TRUE(vexatest::ProcessUntil(
        [&] { return Settings::Layout::WindowBounds(QStringLiteral("ToDoEd")).size() == QSize(640, 480); }, 5000));
    const QSize screen = Dialog->screen()->size();
    // Forty pixels more than the screen in both directions. Such a size must not replace the
    // remembered 640 by 480, or the next window would open beyond the screen.
    Dialog->resize(screen + QSize(40, 40));
    QApplication::processEvents();
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("ToDoEd")).size(), QSize(640, 480));
    Dialog->hide();
}

// ---- the text editor of text rows and the hints ---------------------------------------------------

TEST_F(ToDoDialogTest, aTextRowEditsInItsOwnEditorWhoseKeysMoveBetweenRows) {
    AddField(QStringLiteral("First"), ftText);
    AddField(QStringLiteral("When"), ftDate);
    AddField(QStringLiteral("Third"), ftText);
    const qint32 last = AddField(QStringLiteral("Fourth"), ftText);
    TToDo* t = MakeToDo(QStringLiteral("Rows"), TDateTime(), TDateTime());
    Open(t->idItem());
    Dialog->CustomBtnClick();
    QTableWidget* grid = Dialog->UserFieldsSG;
    const int first = RowOf(QStringLiteral("First")), when = RowOf(QStringLiteral("When"));
    const int third = RowOf(QStringLiteral("Third")), fourth = RowOf(QStringLiteral("Fourth"));
    // Making a text row's value cell current is what creates its editor; there is one at a time,
    // and FieldTextRow tells its row.
    grid->setCurrentCell(third, 1);
    TTagEditFrame* editor = Dialog->FieldTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Dialog->FieldTextRow(), third);
    // Typing goes into the cell.
    Dialog->FModified = false;
    // The text reaches the cell with each key and not on leaving the editor, so a store in the
    // middle of typing loses nothing.
    QTest::keyClicks(editor->RichViewEdit(), QStringLiteral("abc"));
    EXPECT_EQ(grid->item(third, 1)->text(), QStringLiteral("abc"));
    EXPECT_TRUE(Dialog->FModified);
    // Down and Enter go to the next row, Up to the previous one.
    QTest::keyClick(editor->RichViewEdit(), Qt::Key_Down);
    EXPECT_EQ(grid->currentRow(), fourth);
    // The editor is asked for again after each change of row, because the pointer taken earlier
    // may belong to an editor that is gone.
    ASSERT_NE(Dialog->FieldTextEditor(), nullptr);
    EXPECT_EQ(Dialog->FieldTextRow(), fourth);
    // Tab on the last row stays there and is swallowed.
    QTest::keyClick(Dialog->FieldTextEditor()->RichViewEdit(), Qt::Key_Tab);
    EXPECT_EQ(grid->currentRow(), fourth);
    QTest::keyClicks(Dialog->FieldTextEditor()->RichViewEdit(), QStringLiteral("z"));
    EXPECT_EQ(grid->item(fourth, 1)->text(), QStringLiteral("z"));
    // Page Up goes to the first row; Left at the start of the text goes back
    // from there to nothing before it.
    QTest::keyClick(Dialog->FieldTextEditor()->RichViewEdit(), Qt::Key_PageUp);
    EXPECT_EQ(grid->currentRow(), first);
    // The caret past the end goes on to the next row, a date row without a
    // text editor, which hands the keys to the grid.
    QTest::keyClick(Dialog->FieldTextEditor()->RichViewEdit(), Qt::Key_End);
    QTest::keyClick(Dialog->FieldTextEditor()->RichViewEdit(), Qt::Key_Right);
    EXPECT_EQ(grid->currentRow(), when);
    // Null is the normal answer for a date row, so callers of FieldTextEditor have to allow for
    // it.
    EXPECT_EQ(Dialog->FieldTextEditor(), nullptr);
    // The cells keep the text after their editors went.
    EXPECT_EQ(grid->item(third, 1)->text(), QStringLiteral("abc"));
    Store();
    EXPECT_EQ(Read(t->idItem())->GetFieldByID(last), QStringLiteral("z"));
}

TEST_F(ToDoDialogTest, aLockedToDoGivesTheTextRowAReadOnlyEditor) {
    AddField(QStringLiteral("Note"), ftText);
    TToDo* t = MakeToDo(QStringLiteral("Locked"), TDateTime(), TDateTime());
    Open(t->idItem());
    Dialog->ReadOnlyCB->setChecked(true);
    Dialog->ReadOnlyCBClick();
    Dialog->UserFieldsSG->setCurrentCell(0, 1);
    ASSERT_NE(Dialog->FieldTextEditor(), nullptr);
    // The locked row still has its editor, so its text can be selected and read, but it takes no
    // typing.
    EXPECT_TRUE(Dialog->FieldTextEditor()->RichViewEdit()->isReadOnly());
    // Neither the name nor the value is edited in place.
    EXPECT_EQ(Dialog->UserFieldsSG->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(ToDoDialogTest, hintsShowTheDatePatternOnDateRowsAndTheLinkOverAnAddress) {
    SetLangTexts({{416, QStringLiteral("Click to open")}});
    // A global format, reset at the end of the test. It is written with single letters,
    // "d.M.yyyy", while the hint is expected to show the full pattern "dd.mm.yyyy".
    DateFormatNormal = QStringLiteral("d.M.yyyy");
    AddField(QStringLiteral("When"), ftDate);
    AddField(QStringLiteral("Site"), ftInternet);
    AddField(QStringLiteral("Words"), ftInternet);
    TToDo* t = MakeToDo(QStringLiteral("Hints"), TDateTime(), TDateTime());
    Open(t->idItem());
    Dialog->resize(700, 500);
    Dialog->CustomBtnClick();
    QTableWidget* grid = Dialog->UserFieldsSG;
    grid->item(RowOf(QStringLiteral("Site")), 1)->setText(QStringLiteral("www.example.org"));
    grid->item(RowOf(QStringLiteral("Words")), 1)->setText(QStringLiteral("plain words"));
    // Gives a point in the value cell of a named row, Dx pixels from its left edge and halfway
    // down. The rectangles depend on the layout, so the window is resized and the page opened
    // beforehand.
    auto cellPoint = [&](const QString& Name, int Dx) {
        const QRect r = grid->visualItemRect(grid->item(RowOf(Name), 1));
        return QPoint(r.left() + Dx, r.center().y());
    };
    // Starts as true, so the false found after the first call shows that the function sets it also
    // where there is no link.
    bool overLink = true;
    EXPECT_EQ(Dialog->FieldCellHint(cellPoint(QStringLiteral("When"), 20), overLink), QStringLiteral("dd.mm.yyyy"));
    EXPECT_FALSE(overLink);
    const QString hint = Dialog->FieldCellHint(cellPoint(QStringLiteral("Site"), 16), overLink);
    EXPECT_TRUE(overLink);
    EXPECT_TRUE(hint.contains(QStringLiteral("www.example.org"))) << hint.toStdString();
    EXPECT_TRUE(hint.endsWith(QStringLiteral("Click to open"))) << hint.toStdString();
    // Right of the address's text is no link.
    grid->setColumnWidth(1, 400);
    // Some twenty pixels past the end of the drawn address. The column is widened first so that
    // this point still lies in the cell; the link covers the text alone and not the empty rest.
    const int beyond = 12 + grid->fontMetrics().horizontalAdvance(QStringLiteral("www.example.org")) + 20;
    EXPECT_TRUE(Dialog->FieldCellHint(cellPoint(QStringLiteral("Site"), beyond), overLink).isEmpty());
    EXPECT_FALSE(overLink);
    // The field's kind alone makes no link: this one is of the same kind as "Site", but its text
    // is not an address.
    EXPECT_TRUE(Dialog->FieldCellHint(cellPoint(QStringLiteral("Words"), 16), overLink).isEmpty());
    // No hint over the name column.
    const QRect name = grid->visualItemRect(grid->item(RowOf(QStringLiteral("When")), 0));
    EXPECT_TRUE(Dialog->FieldCellHint(name.center(), overLink).isEmpty());
    DateFormatNormal.Reset();
}

TEST_F(ToDoDialogTest, aTitleOrLocationTooLongKeepsTheWindowOpenWithTheMessageAndEmojiAndRightToLeftAreStoredAsTyped) {
    Open(0);
    SetTitle(QString(100000, u'x'));
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrNone);
    // The title's limit of 500 is filled into the message. The store stops at it and leaves the
    // window open, so the user can shorten the text.
    EXPECT_EQ(Messages, QStringList{QStringLiteral("At most 500 characters.")});
    SetTitle(QStringLiteral("Fits"));
    // One character more than the 120 allowed, so the test catches a limit that is off by one.
    Dialog->LocationCB->setCurrentText(QString(121, u'l'));
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrNone);
    EXPECT_EQ(Messages.size(), 2);
    EXPECT_EQ(Messages.value(1), QStringLiteral("At most 120 characters."));
    // Neither refused store left a row behind, so the length is checked before anything is
    // written.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos")), 0);
    // Shortened, the same window stores them as typed.
    const QString typed = QString::fromUtf8("\xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
    SetTitle(typed);
    Dialog->LocationCB->setCurrentText(typed);
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrOk);
    TToDo* stored = Read(Dialog->FToDo->idItem());
    ASSERT_NE(stored, nullptr);
    // Title and location come back exactly as typed, characters outside the basic plane and
    // right-to-left letters included, so neither the limit nor the database changes them.
    EXPECT_EQ(stored->Title(), typed);
    EXPECT_EQ(stored->Location(), typed);
}

TEST_F(ToDoDialogTest, withTheShippedTextsTheMainPageButtonReadsHome) {
    const QString source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
    // Drops the short texts set in SetUp, so the caption below comes from the language file.
    ClearLanguages();
    const int index = AddLanguageFile(source + QStringLiteral("/core/resources/Languages/English.lng"));
    ASSERT_GE(index, 0);
    ASSERT_TRUE(SetLanguage(index));
    Open(0);
    Dialog->UpdatePageButtons();
    EXPECT_EQ(Dialog->HomeBtn->text(), QStringLiteral("Home"));
}
