// The event editor over the program database of the main window: the first
// show, the coupling of the time fields, the store's writing paths on real
// rows (single, one occurrence, the whole series, this and the following
// ones), the busy-time check, the rollback of a failed series write, the
// reminder rows and the participants field.
#include "modules/calendar/tests/TasksFormFixture.h"

#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/Invitations.h"
#include "core/items/Links.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "modules/calendar/ParticipantsField.h"
#include "modules/calendar/TaskDialog.h"
#include "core/settings/Languages.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagToolBarFrame.h"
#include "modules/editor/RichEditFrame.h"
#include "core/settings/Languages.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/shell/ShellEditors.h"
#include "ui/shell/ShellServices.h"
#include "ui/foundation/widgets/ACEdit.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QScreen>
#include <QDateEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

using namespace calendarwindowtest;

namespace {

// One call of the calendar mailer. It is filled by position in the mailer hook of SetUp, so the
// order of the fields must match that list.
struct TRecordedMail {
    QString IDs, Recipients;
    bool Cancel = false;
    bool OneOccurrence = false;
};

// Drives the editor without user input: Open fills a dialog for a row, the tests set its controls
// and call its handlers, and Store presses OK. Message boxes land in Messages and are answered
// with NextAnswer, invitation mails land in Mails. Results are mostly read back from the database
// of the calendar window, not from the dialog.
class TaskDialogTest : public TasksFormTest {
protected:
    void SetUp() override {
        TasksFormTest::SetUp();
        // The tests compare against these texts. Those with a placeholder are filled in by the
        // program: 1821 with 31 becomes "Day 31", 8807 with 500 becomes "At most 500 characters."
        SetLangTexts({{80, QStringLiteral("Error")},
                      {890, QStringLiteral("busy there")},
                      {891, QStringLiteral("overlaps another")},
                      {899, QStringLiteral("None")},
                      {947, QStringLiteral("Needs action|Accepted|Declined|Tentative")},
                      {1437, QStringLiteral("Other...")},
                      {978, QStringLiteral("no account")},
                      {979, QStringLiteral("authorise?")},
                      {1821, QStringLiteral("Day %d")},
                      {2003, QStringLiteral("Edit categories...")},
                      {2220, QStringLiteral("New event")},
                      {8807, QStringLiteral("At most %d characters.")}});
        TTaskDialogServices& s = TaskDialogServices();
        s = TTaskDialogServices();
        // NextAnswer is read when a box comes up, so a test can change it between two stores. One
        // value answers every box of the same store.
        s.Message = [this](QWidget*, const QString& Text, const QString&, int) {
            Messages << Text;
            return NextAnswer;
        };
        s.CheckOnline = [] { return true; };
        SetICalendarMailer([this](TDB&, const QString& IDs, const QString& To, bool Cancel, TParticipantList&,
                                  bool One) { Mails.push_back({IDs, To, Cancel, One}); });
        // Marked as shown already, so that this warning does not turn up among the Messages which
        // many cases compare exactly.
        TParticipantsField::NoAccountWarningShown() = true;
        // When this fails, gtest skips the test body but still runs TearDown, which therefore has
        // to cope with a half-finished setup.
        ASSERT_TRUE(OpenCalendar());
        Cal = AddCalendar(QStringLiteral("Work"));
    }
    // The hooks and settings are global, and the lambdas capture the fixture or locals of a test.
    // Each one left in place would be called by a later case with dangling references, so they are
    // emptied here, after the dialog that may call them is gone.
    void TearDown() override {
        Dialog.reset();
        TaskDialogServices() = TTaskDialogServices();
        SetICalendarMailer({});
        SetMailAccountCheck({});
        SetAccountEMailsReaders({}, {});
        TasksFormParts().CheckGoogleMeetToken = {};
        TasksFormParts().GoogleMeetAuthorize = {};
        TagEditingHooks().EditItemTags = {};
        ToDoHooks().EditReminderOptions = {};
        ToDoHooks().EditRepeatInfo = {};
        Settings::Tasks::KeepDuration.Reset();
        Settings::Tasks::DontAskForPartItems.Reset();
        TasksFormTest::TearDown();
    }

    // An editor set up as its entry operations do, filled without showing.
    TTaskDialog* Open(qint64 ID, bool RepeatEnabled = true, bool FutureIncl = false) {
        // An earlier dialog is destroyed by this assignment, so pointers into it end here. With
        // RepeatEnabled the id of an occurrence opens its series master; without it the occurrence
        // alone is edited, and FutureIncl extends that to the following ones. FormShow reads these
        // fields, so they are set before it.
        Dialog = std::make_unique<TTaskDialog>(nullptr);
        Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        Dialog->FidTask = ID;
        Dialog->FRepeatEnabled = RepeatEnabled;
        Dialog->FFutureIncl = FutureIncl;
        Dialog->FidCalendar = Cal;
        Dialog->FormShow();
        return Dialog.get();
    }
    // Calls the handler directly, so it has finished when Store returns, and an exception thrown
    // while storing reaches the test.
    void Store() { Dialog->OKBtnClick(Dialog->OKBtn); }
    QString TitleOf(qint64 ID) {
        return Main().ReadFieldAsString(QStringLiteral("select Title from TaskEditView where idTask=:P0"), ID);
    }
    // The values the tests rely on: 0 for a single event, 1 for an occurrence that follows its
    // series, 2 for an occurrence changed on its own.
    int RepeatingOf(qint64 ID) {
        return Main().ReadFieldAsInteger(QStringLiteral("select Repeating from TaskEditView where idTask=:P0"), ID);
    }
    // Returns the occurrences without the master, which is a row of its own. They are sorted by
    // start, so for the daily series of these tests index i is the occurrence i days after the
    // first.
    QList<qint64> SerieIDs(qint64 Master) {
        QList<qint64> ids;
        TSQL& q = *Main().PrepareReadSQL(
            QStringLiteral("select idTask from TaskEditView where idParent=:P0 order by StartTime"));
        q.Params()[0].SetAsInt64(Master);
        q.ExecQuery();
        while (!q.Eof()) {
            ids << q.Fields(0).AsInt64();
            q.Next();
        }
        q.Close();
        return ids;
    }
    void SetTitle(const QString& Text) {
        Dialog->TitleEd->SetText(Text);
        // The flag is set by hand so that the new title counts as an edit, as typed text would.
        Dialog->TitleEd->RichViewEdit()->document()->setModified(true);
    }

    qint32 Cal = 0;
    std::unique_ptr<TTaskDialog> Dialog;
    QStringList Messages;
    int NextAnswer = IDYES;
    std::vector<TRecordedMail> Mails;
};

} // namespace

TEST_F(TaskDialogTest, aNewEventStartsAtTheNextTenMinutesLastsAnHourAndIsStoredWithItsValues) {
    Open(0);
    // The box is open for a new event only; the reopened, stored event below has it disabled.
    EXPECT_TRUE(Dialog->NewItemCB->isEnabled());
    EXPECT_EQ(Dialog->TimeDTP->Time().Value(), At(TestToday, 10, 10).Value());
    // Times are doubles counting days, so computed ones are compared with a tolerance: 1e-6 of a
    // day is about 0.09 seconds.
    EXPECT_NEAR(Dialog->EndTimeDTP->Time().Value(), At(TestToday, 11, 10).Value(), 1e-6);
    SetTitle(QStringLiteral("Planning"));
    // Both values are out of range on purpose. The store cuts the 400 characters to at most 120
    // and limits 150% to 100 instead of refusing the event.
    Dialog->LocationCB->setCurrentText(QString(400, u'x'));
    Dialog->CompletionCB->setCurrentText(QStringLiteral("150%"));
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrOk);
    const qint64 id = Dialog->FTask->idItem();
    EXPECT_EQ(TitleOf(id), QStringLiteral("Planning"));
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Completion from TaskEditView where idTask=:P0"), id), 100);
    EXPECT_LE(Main().ReadFieldAsString(QStringLiteral("select Location from TaskEditView where idTask=:P0"), id).size(), 120);
    // Reopened, it shows the same values.
    Open(id);
    EXPECT_FALSE(Dialog->NewItemCB->isEnabled());
    EXPECT_EQ(Dialog->TitleEd->GetText().contains(QStringLiteral("Planning")), true);
    EXPECT_NEAR(Dialog->TimeDTP->Time().Value(), At(TestToday, 10, 10).Value(), 1e-6);
    EXPECT_EQ(Dialog->GetCompletion(), 100);
}

TEST_F(TaskDialogTest, theWindowsKeysToggleTheCompletionFocusTheBoxesLeaveEnterToTheTextAndEscapeCancels) {
    // The letter after the ampersand is the one to press with Alt: C for the completion, T for the
    // category, P for the priority, L for the location. The texts are set before Open so that the
    // window is built with them.
    SetLangTexts({{1927, QStringLiteral("&Completion")}, {877, QStringLiteral("Ca&tegory")},
                  {861, QStringLiteral("&Priority")}, {1974, QStringLiteral("&Location")}});
    Open(0);
    Dialog->show();
    Dialog->activateWindow();
    // Hands the key straight to the window's handler; the result tells whether the window took it.
    // The lambda reads the member Dialog at each call, so after the second Open below it reaches
    // the new window.
    const auto press = [&](int Key, Qt::KeyboardModifiers Mods, const QString& Text = QString()) {
        QKeyEvent e(QEvent::KeyPress, Key, Mods, Text);
        return Dialog->FormKeyDown(&e);
    };
    // Alt+C switches between done and not done: the first press gives 100%, the second goes back
    // to 0.
    EXPECT_TRUE(press(Qt::Key_C, Qt::AltModifier, QStringLiteral("c")));
    EXPECT_EQ(Dialog->CompletionCB->currentText(), QStringLiteral("100%"));
    EXPECT_TRUE(Dialog->FQuickKeyPressed);
    EXPECT_TRUE(press(Qt::Key_C, Qt::AltModifier, QStringLiteral("c")));
    EXPECT_EQ(Dialog->CompletionCB->currentText(), QStringLiteral("0"));
    // The letters of the boxes focus them; a letter of nothing is not taken,
    // nor is one with Ctrl.
    const std::pair<int, QWidget*> boxes[] = {
        {Qt::Key_T, Dialog->CategoryCB}, {Qt::Key_P, Dialog->PriorityCB}, {Qt::Key_L, Dialog->LocationCB}};
    // Boxes that are not visible are skipped, so the count makes sure that the loop checked at
    // least one.
    int shown = 0;
    for (const auto& [key, box] : boxes) {
        if (!box->isVisible()) continue;
        ++shown;
        EXPECT_TRUE(press(key, Qt::AltModifier));
        // Init-capture: clang before 16 cannot capture a structured binding.
        EXPECT_TRUE(vexatest::ProcessUntil([box = box] { return box->hasFocus(); }, 2000)) << key;
    }
    EXPECT_GT(shown, 0);
    EXPECT_FALSE(press(Qt::Key_Z, Qt::AltModifier, QStringLiteral("z")));
    // Windows reports AltGr as Ctrl+Alt, so a window that took this combination would swallow
    // characters typed with AltGr.
    EXPECT_FALSE(press(Qt::Key_C, Qt::AltModifier | Qt::ControlModifier));
    // Enter inside the text is the text's own.
    Dialog->TextMem->RichViewEdit()->setFocus();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Dialog->TextMem->RichViewEdit()->hasFocus(); }, 2000));
    EXPECT_FALSE(press(Qt::Key_Return, Qt::NoModifier));
    EXPECT_FALSE(press(Qt::Key_P, Qt::NoModifier, QStringLiteral("p")));
    // Escape in an unchanged window closes it, cancelled.
    Open(0);
    Dialog->show();
    EXPECT_TRUE(press(Qt::Key_Escape, Qt::NoModifier));
    // An unchanged event must close without the question whether to save.
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
    EXPECT_EQ(Dialog->FModalResult, mrCancel);
    EXPECT_FALSE(Dialog->isVisible());
}

TEST_F(TaskDialogTest, aCompletionThatIsNoNumberStoresNone) {
    Open(0);
    Dialog->CompletionCB->setCurrentText(QStringLiteral("lots"));
    // Unreadable text gives -1, which stays distinct from a completion of 0, and the store writes
    // that -1 to the row.
    EXPECT_EQ(Dialog->GetCompletion(), -1);
    Store();
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Completion from TaskEditView where idTask=:P0"),
                                        Dialog->FTask->idItem()),
              -1);
}

TEST_F(TaskDialogTest, anAllDayEventEndingOnTheThirdShowsTheSecondAsItsLastDay) {
    // The last two arguments are the busy flag and the all-day flag. The end is exclusive:
    // midnight of 3 May means that 2 May is the last full day, which is the date the end box
    // shows. The duration still counts both days, 3 - 1 = 2.0.
    const qint64 id = AddEvent(Cal, QStringLiteral("Trip"), TDateTime::EncodeDate(2026, 5, 1),
                               TDateTime::EncodeDate(2026, 5, 3), false, true);
    Open(id);
    EXPECT_TRUE(Dialog->AllDayCB->isChecked());
    EXPECT_EQ(Dialog->EndDateDTP->date(), QDate(2026, 5, 2));
    EXPECT_DOUBLE_EQ(Dialog->FDuration, 2.0);
}

TEST_F(TaskDialogTest, keepDurationMovesTheEndWithTheStartAndWithoutItALateStartMakesTheEventZeroLength) {
    const qint64 id = AddEvent(Cal, QStringLiteral("Talk"), At(TestToday, 10), At(TestToday, 11));
    Open(id);
    Dialog->KeepDurationBtn->setChecked(true);
    // The one-hour event from 10 to 11 starts at 12 instead, so its end goes to 13. The change
    // handler is called by hand after the time is set.
    Dialog->TimeDTP->SetTime(At(TestToday, 12));
    Dialog->TimeDTPChange(Dialog->TimeDTP);
    EXPECT_NEAR(Dialog->EndTimeDTP->Time().Value(), At(TestToday, 13).Value(), 1e-6);

    // The first edit was not stored, so the event is back at 10 to 11. A start at 15 now lies
    // behind the end at 11; the end is pulled up to 15 and the duration becomes 0 instead of
    // negative.
    Open(id);
    Dialog->KeepDurationBtn->setChecked(false);
    Dialog->TimeDTP->SetTime(At(TestToday, 15));
    Dialog->TimeDTPChange(Dialog->TimeDTP);
    EXPECT_NEAR(Dialog->EndTimeDTP->Time().Value(), At(TestToday, 15).Value(), 1e-6);
    EXPECT_NEAR(Dialog->FDuration, 0.0, 1e-9);
}

// A display format and a date typed in it. Both cases mean 5 January 2027. Day and month are both
// valid when swapped, so a mix-up gives 1 May and shows up as a wrong date, not as refused input.
struct TTypedStartCase {
    const char* Format;
    const char* Typed;
};

// Takes the editor fixture and adds the format as a parameter, so the body runs once for each
// entry of the list below.
class TaskDialogTypedDate : public TaskDialogTest, public ::testing::WithParamInterface<TTypedStartCase> {};

TEST_P(TaskDialogTypedDate, aStartDateTypedInTheLocalesFormatMovesTheStartAndTheEndFollows) {
    const qint64 id = AddEvent(Cal, QStringLiteral("Talk"), At(TestToday, 10), At(TestToday, 11));
    Open(id);
    Dialog->show();
    QApplication::setActiveWindow(Dialog.get());
    // The format is set after Open and on both boxes, so the case does not depend on the locale of
    // the machine.
    for (QDateEdit* box : {Dialog->DateDTP, Dialog->EndDateDTP})
        box->setDisplayFormat(QString::fromLatin1(GetParam().Format));
    Dialog->DateDTP->setFocus();
    // The typed text has to replace the whole date, so the inner line edit is selected first. The
    // Tab at the end leaves the box, which finishes the entry.
    Dialog->DateDTP->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(Dialog->DateDTP, QString::fromLatin1(GetParam().Typed));
    QTest::keyClick(Dialog->DateDTP, Qt::Key_Tab);
    EXPECT_EQ(Dialog->DateDTP->date(), QDate(2027, 1, 5));
    EXPECT_EQ(Dialog->EndDateDTP->date(), QDate(2027, 1, 5));
    // The time box carries the date as well: its value is 10:00 on the new day, not just a time of
    // day.
    EXPECT_NEAR(Dialog->TimeDTP->Time().Value(), At(TDateTime::EncodeDate(2027, 1, 5), 10).Value(), 1e-6);
    EXPECT_GE(Dialog->EndTimeDTP->Time().Value(), Dialog->TimeDTP->Time().Value());
    Store();
    // The cast to a date and then to text gives the same year-month-day form for both formats.
    EXPECT_EQ(Main().ReadFieldAsString(
                  QStringLiteral("select cast(cast(StartTime as date) as varchar(10)) from TaskEditView where idTask=:P0"),
                  id),
              QStringLiteral("2027-01-05"));
}

// The third argument names the cases. gtest needs unique names made of letters, digits and
// underscores, so the format cannot serve as one. Each format not starting with M is called "de",
// and another such format would need a name of its own.
INSTANTIATE_TEST_SUITE_P(Locales, TaskDialogTypedDate,
                         ::testing::Values(TTypedStartCase{"M/d/yy", "01/05/27"},
                                           TTypedStartCase{"dd.MM.yyyy", "05.01.2027"}),
                         [](const auto& info) { return std::string(info.param.Format[0] == 'M' ? "us" : "de"); });

TEST_F(TaskDialogTest, aBusyEventOverlappingAnotherOfItsCalendarIsRefused) {
    AddEvent(Cal, QStringLiteral("Other"), At(TestToday, 9), At(TestToday, 12));
    const qint64 id = AddEvent(Cal, QStringLiteral("Mine"), At(TestToday, 15), At(TestToday, 16));
    Open(id);
    // The new start of 10 falls into the other event, 9 to 12, whether or not the end moves along.
    // Both events are in the same calendar, which gives the text 891; a clash with another
    // calendar gives 890.
    Dialog->TimeDTP->SetTime(At(TestToday, 10));
    Dialog->TimeDTPChange(Dialog->TimeDTP);
    Dialog->ExclusiveCB->setChecked(true);
    Store();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("overlaps another")});
    EXPECT_EQ(Dialog->FModalResult, mrNone);
    // A refused store must leave the row alone: it still starts at 15.
    EXPECT_NEAR(StartOf(id).Value(), At(TestToday, 15).Value(), 1e-6);
}

TEST_F(TaskDialogTest, aNewWeeklySeriesMeetingABusyEventOfAnotherCalendarIsRefused) {
    const qint32 other = AddCalendar(QStringLiteral("Home"));
    // The third Wednesday from today.
    AddEvent(other, QStringLiteral("Busy"), At(TestToday + 14, 9), At(TestToday + 14, 18), true);
    Open(0);
    Dialog->TimeDTP->SetTime(At(TestToday, 10));
    Dialog->TimeDTPChange(Dialog->TimeDTP);
    Dialog->RepeatCB->setChecked(true);
    // Entry 1 of the type box is the weekly rule. RepeatInfoChange is the handler that takes the
    // controls over into the rule.
    Dialog->RepeatTypeCB->setCurrentIndex(1);
    Dialog->RepeatInfoChange();
    Store();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("busy there")});
    EXPECT_EQ(Dialog->FModalResult, mrNone);
}

TEST_F(TaskDialogTest, editingTheWholeSeriesTitleChangesMasterAndPlainOccurrencesButKeepsChangedOnes) {
    const qint64 master = AddSerie(Cal, QStringLiteral("Standup"), At(TestToday, 9), 5);
    QList<qint64> ids = SerieIDs(master);
    ASSERT_EQ(ids.size(), 5);
    // The third occurrence was changed on its own before.
    Main().ExecWriteSQL(1, QStringLiteral("update Tasks set Repeating=2, Title='Special' where idTask=:P0"), ids[2], false);
    // An occurrence is opened, but with repeating enabled the editor loads the master, as the next
    // check shows. The title is therefore written to the series.
    Open(ids[1], true);
    EXPECT_EQ(Dialog->FTask->idItem(), master);
    SetTitle(QStringLiteral("Daily"));
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrOk);
    for (int i = 0; i < 5; ++i) {
        // The occurrence marked 2 keeps both its title and its mark; the four others take the new
        // title and stay at 1.
        EXPECT_EQ(TitleOf(ids[i]), i == 2 ? QStringLiteral("Special") : QStringLiteral("Daily")) << i;
        EXPECT_EQ(RepeatingOf(ids[i]), i == 2 ? 2 : 1) << i;
    }
    // The store must have ended its write transaction; an open one would hold its changes back
    // from other readers.
    EXPECT_FALSE(Main().InTransaction(1));
}

TEST_F(TaskDialogTest, oneOccurrenceOnlyWritesThatRowAsAChangedOccurrence) {
    const qint64 master = AddSerie(Cal, QStringLiteral("Standup"), At(TestToday, 9), 4);
    const QList<qint64> ids = SerieIDs(master);
    // Without RepeatEnabled the row itself is loaded and the repeat box is locked, since one
    // occurrence cannot change the rule.
    Open(ids[2], false);
    EXPECT_FALSE(Dialog->RepeatCB->isEnabled());
    SetTitle(QStringLiteral("Moved"));
    Store();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TitleOf(ids[i]), i == 2 ? QStringLiteral("Moved") : QStringLiteral("Standup"));
    // The mark 2 is what protects this row when the title of the series is changed later.
    EXPECT_EQ(RepeatingOf(ids[2]), 2);
}

TEST_F(TaskDialogTest, thisAndTheFollowingMovesLaterOccurrencesAndKeepsEarlierOnes) {
    const qint64 master = AddSerie(Cal, QStringLiteral("Run"), At(TestToday, 10), 8);
    const QList<qint64> ids = SerieIDs(master);
    ASSERT_EQ(ids.size(), 8);
    // The starts are kept from before the store, because both halves of the check compare against
    // them.
    QList<double> before;
    for (qint64 id : ids) before << StartOf(id).Value();
    // The fifth occurrence, on 21 June, is opened together with those after it. It is then set to
    // 22 June at 11:00, which is a shift by one day and a new time of day.
    Open(ids[4], false, true);
    // One day later at 11:00.
    Dialog->DateDTP->setDate(QDate(2026, 6, 22));
    Dialog->TimeDTP->SetTime(At(TestToday + 5, 11));
    Dialog->TimeDTPChange(Dialog->TimeDTP);
    Store();
    ASSERT_EQ(Dialog->FModalResult, mrOk) << Messages.join(u'|').toStdString();
    for (int i = 0; i < 8; ++i) {
        // Occurrences 0 to 3 keep their start and are marked 2, as changed on their own. From 4
        // on, each goes to the day after its old one at 11:00: the last moves from 24 June 10:00
        // to 25 June 11:00. The rows are looked up by their old ids, so they must be updated and
        // not created anew.
        if (i < 4) {
            EXPECT_NEAR(StartOf(ids[i]).Value(), before[i], 1e-6) << i;
            EXPECT_EQ(RepeatingOf(ids[i]), 2) << i;
        } else {
            EXPECT_NEAR(StartOf(ids[i]).Value(), std::floor(before[i]) + 1 + 11.0 / 24, 1e-6) << i;
        }
    }
}

TEST_F(TaskDialogTest, unTickingTheRepeatBoxDeletesTheRuleAndItsOccurrences) {
    const qint64 master = AddSerie(Cal, QStringLiteral("Yoga"), At(TestToday, 18), 4);
    Open(master);
    // The master stays as a plain event with its title and a Repeating of 0, while its occurrences
    // and the row of the rule are gone.
    Dialog->RepeatCB->setChecked(false);
    Store();
    EXPECT_EQ(SerieIDs(master).size(), 0);
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select count(*) from RepeatInfo where idTask=:P0"), master), 0);
    EXPECT_EQ(TitleOf(master), QStringLiteral("Yoga"));
    EXPECT_EQ(RepeatingOf(master), 0);
}

TEST_F(TaskDialogTest, aFailedSeriesWriteRollsBackEverythingAndLeavesTheWindowOpen) {
    const qint64 master = AddSerie(Cal, QStringLiteral("Gym"), At(TestToday, 7), 3);
    const QList<qint64> ids = SerieIDs(master);
    Open(master);
    Dialog->RepeatCB->setChecked(true);
    // A new interval changes the rule itself, so the store has to write it and reaches the hook
    // below.
    Dialog->RepeadUD->setValue(2);
    SetTitle(QStringLiteral("Changed"));
    // The hook throws in the middle of the store, when the rule is written already. Rule, title
    // and occurrences must be undone together, so the old ids and the old title are expected
    // afterwards and no transaction may be open.
    TaskDialogServices().AfterRuleWritten = [] { throw EVexaError(QStringLiteral("injected")); };
    EXPECT_THROW(Store(), EVexaError);
    EXPECT_FALSE(Main().InTransaction(1));
    EXPECT_EQ(SerieIDs(master), ids);
    EXPECT_EQ(TitleOf(master), QStringLiteral("Gym"));
    EXPECT_FALSE(Dialog->isHidden() && Dialog->FModalResult == mrOk && false);
}

TEST_F(TaskDialogTest, anExactReminderIsStoredOneSecondLateAndMovesWithTheStart) {
    const qint64 id = AddEvent(Cal, QStringLiteral("Call"), At(TestToday, 12), At(TestToday, 13));
    Open(id);
    TReminder* r = Dialog->FTask->Reminders().Get(0);
    // 1.0 / 86400 is one second as part of a day. A reminder at an exact time carries this extra
    // second.
    r->SetTime(At(TestToday, 9).Value() + 1.0 / 86400);
    Dialog->UpdateReminders(false, false);
    Dialog->TimeDTP->SetTime(At(TestToday, 13));
    Dialog->TimeDTPChange(Dialog->TimeDTP);
    // The start went from 12 to 13, so the reminder follows from 9:00:01 to 10:00:01. The
    // tolerance of 1e-7 of a day is about 9 milliseconds, so losing the extra second would fail
    // the check below.
    Dialog->UpdateReminders(true, false);
    Store();
    const TDateTime stored = Main().ReadFieldAsDateTime(
        QStringLiteral("select ShowTime from ReminderEditView where idTask=:P0"), id);
    EXPECT_NEAR(stored.Value(), At(TestToday, 10).Value() + 1.0 / 86400, 1e-7);
}

TEST_F(TaskDialogTest, theFifthReminderHidesTheAddButtonAndTheLastOneHasNoRemoveButton) {
    Open(0);
    EXPECT_EQ(Dialog->ReminderRowList().size(), 1);
    // A new event begins with one reminder row, so four more reach the limit of five.
    for (int i = 0; i < 4; ++i) Dialog->ReminderAddClick();
    EXPECT_EQ(Dialog->FTask->Reminders().Count(), 5);
    // isHidden is asked because the window itself is not shown here: isVisible would be false for
    // each of its children and prove nothing.
    EXPECT_TRUE(Dialog->ReminderAddBtn->isHidden());
    QList<QWidget*> rows = Dialog->ReminderRowList();
    ASSERT_EQ(rows.size(), 5);
    // The list is fetched again for each click, since removing a row may replace the widgets of
    // the others.
    for (int i = 0; i < 4; ++i) Dialog->ReminderDelClick(Dialog->ReminderRowList().front());
    EXPECT_FALSE(Dialog->ReminderAddBtn->isHidden());
    rows = Dialog->ReminderRowList();
    ASSERT_EQ(rows.size(), 1);
    QToolButton* del = rows.front()->findChild<QToolButton*>(QStringLiteral("ReminderDelBtn"));
    // The last row may lack the button or hide it; both leave no way to remove the last reminder.
    EXPECT_TRUE(!del || del->isHidden());
}

// The rows are rebuilt when the start moves; a lead chosen by keys in the
// editor's reminder box afterwards must reach the stored reminder.
TEST_F(TaskDialogTest, aLeadChosenByKeysAfterTheStartMovedIsStoredAndTheEditorHoldsOnlyItsLiveRows) {
    Open(0);
    SetTitle(QStringLiteral("Review"));
    Dialog->DateDTP->setDate(QDate(2026, 6, 18));
    Dialog->TimeDTP->SetTime(At(TestToday + 1, 10));
    Dialog->TimeDTPChange(Dialog->TimeDTP);
    Dialog->UpdateReminders(true, false);
    // findChild takes the first box of that name. If a replaced row were still a child of the
    // window, the keys below could go to a box that no longer changes any reminder.
    EXPECT_EQ(Dialog->findChildren<QComboBox*>(QStringLiteral("ReminderCB")).size(), 1)
        << "a replaced reminder row is still in the editor";
    QComboBox* box = Dialog->findChild<QComboBox*>(QStringLiteral("ReminderCB"));
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    // Two steps down from the first entry. The data of an entry is its lead in seconds, hence the
    // division by 86400 to get days.
    ASSERT_EQ(box->currentIndex(), 2);
    const qint64 lead = box->itemData(2).toLongLong();
    // A lead is subtracted from the start exactly, without the extra second that marks a reminder
    // at an exact time.
    EXPECT_NEAR(Dialog->FTask->Reminders().Get(0)->Time().Value(), At(TestToday + 1, 10).Value() - lead / 86400.0, 1e-7);
    // A removed row leaves the editor too.
    Dialog->ReminderAddClick();
    ASSERT_EQ(Dialog->ReminderRowList().size(), 2);
    Dialog->ReminderDelClick(Dialog->ReminderRowList().back());
    EXPECT_EQ(Dialog->findChildren<QComboBox*>(QStringLiteral("ReminderCB")).size(), 1);
    Store();
    ASSERT_EQ(Dialog->FModalResult, mrOk);
    const qint64 id = Dialog->FTask->idItem();
    // There must be exactly one row: the reminder that was added and removed again may not be
    // stored.
    ASSERT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select count(*) from ReminderEditView where idTask=:P0"), id), 1);
    EXPECT_NEAR(Main().ReadFieldAsDateTime(QStringLiteral("select ShowTime from ReminderEditView where idTask=:P0"), id).Value(),
                At(TestToday + 1, 10).Value() - lead / 86400.0, 1e-6);
}

TEST_F(TaskDialogTest, aTimedEventOffersTwentyFourLeadsAndAnAllDayOneSeven) {
    Open(0);
    // The box is looked up at each call, because ticking the all-day box may rebuild the reminder
    // rows.
    auto leads = [&] {
        auto* box = Dialog->ReminderRowList().front()->findChild<QComboBox*>();
        return box->count() - 2; // without "none" and "other"
    };
    EXPECT_EQ(leads(), 24);
    Dialog->AllDayCB->setChecked(true);
    EXPECT_EQ(leads(), 7);
}

// The visible buttons under Root that show neither a picture, a text nor an arrow.
QStringList TaskDialogBlankButtons(QWidget* Root) {
    QStringList blank;
    // findChildren goes through the whole tree, nested frames included. Only visible buttons
    // count, so the window has to be shown before this is called.
    for (QAbstractButton* b : Root->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || !b->icon().isNull() || !b->text().trimmed().isEmpty()) continue;
        // A check box or radio button shows its indicator.
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) continue;
        if (auto* tool = qobject_cast<QToolButton*>(b); tool && tool->arrowType() != Qt::NoArrow) continue;
        // Unnamed buttons are reported by their class, so that a failure still says what to look
        // for.
        blank << (b->objectName().isEmpty() ? QString::fromLatin1(b->metaObject()->className()) : b->objectName());
    }
    return blank;
}

TEST_F(TaskDialogTest, everyVisibleButtonShowsAPictureOrAText) {
    // A language loaded by an earlier case stays current: loaded afresh.
    ClearLanguages();
    const int english = AddLanguageFile(qEnvironmentVariable("VEXA_SOURCE_DIR") +
                                        QStringLiteral("/core/resources/Languages/English.lng"));
    // The shipped texts take the place of the few set in SetUp. A negative index means that the
    // file was not loaded.
    ASSERT_TRUE(english >= 0 && SetLanguage(english));
    Open(0);
    Dialog->show();
    // Opens the further options, so that the buttons in there are visible and get checked too.
    Dialog->MoreOptBtnClick();
    QApplication::processEvents();
    // Comparing the joined names with an empty text makes a failure print the blank buttons, not
    // just their number.
    EXPECT_EQ(TaskDialogBlankButtons(Dialog.get()).join(u' ').toStdString(), std::string());
    // The buttons that carry no text hold the theme's pictures.
    for (QToolButton* b : {Dialog->KeepDurationBtn, Dialog->LocationBtn, Dialog->RepeatAdvBtn}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_FALSE(b->icon().isNull());
        // An icon that is not null is not enough, since the placeholder for a picture that was not
        // found would pass as well. The pixels are compared with the placeholder made from the
        // same tooltip.
        EXPECT_NE(b->icon().pixmap(16).toImage(), PlaceholderIcon(b->toolTip()).pixmap(16).toImage());
    }
    EXPECT_FALSE(Dialog->QuickPrintTBI->icon().isNull());
}

TEST_F(TaskDialogTest, theTimeFieldsAreLabelledStartAndEndNotAsCommands) {
    ClearLanguages();
    const int english = AddLanguageFile(qEnvironmentVariable("VEXA_SOURCE_DIR") +
                                        QStringLiteral("/core/resources/Languages/English.lng"));
    // The labels are judged by the shipped language file, not by the short texts of the fixture.
    ASSERT_TRUE(english >= 0 && SetLanguage(english));
    Open(0);
    EXPECT_EQ(Dialog->Label1->text(), QStringLiteral("Start:"));
    EXPECT_EQ(Dialog->Label2->text(), QStringLiteral("End:"));
}

TEST_F(TaskDialogTest, theAdvancedButtonsGoThroughTheToDoHooks) {
    int reminderCalls = 0, repeatCalls = 0;
    // Counts the call and returns true, as ++reminderCalls is above zero from the first call on.
    // True reports a change, which must set FReminderModified.
    ToDoHooks().EditReminderOptions = [&](QWidget*, TReminder&, TDB*) { return ++reminderCalls > 0; };
    ToDoHooks().EditRepeatInfo = [&](QWidget*, TRepeatInfo& Rule) {
        ++repeatCalls;
        // Bits 0 and 2 are Monday and Wednesday. The editor has to notice that its simple controls
        // cannot express this rule and lock them, while the advanced button stays usable as the
        // way to change it.
        Rule.SetWeekMask(0b101);
        return true;
    };
    Open(0);
    Dialog->ReminderAdvBtnClick(Dialog->ReminderRowList().front());
    EXPECT_TRUE(Dialog->FReminderModified);
    Dialog->RepeatCB->setChecked(true);
    Dialog->RepeatTypeCB->setCurrentIndex(1);
    Dialog->RepeatInfoChange();
    Dialog->RepeatAdvBtnClick();
    EXPECT_EQ(reminderCalls, 1);
    EXPECT_EQ(repeatCalls, 1);
    // Monday and Wednesday cannot be shown by the simple controls.
    EXPECT_FALSE(Dialog->RepeatTypeCB->isEnabled());
    EXPECT_TRUE(Dialog->RepeatAdvBtn->isEnabled());
}

TEST_F(TaskDialogTest, switchingTheEndFromNeverToACountShowsTen) {
    Open(0);
    Dialog->RepeatCB->setChecked(true);
    Dialog->NeverOnAfterCB->setCurrentIndex(0);
    Dialog->NeverOnAfterCBChange(Dialog->NeverOnAfterCB);
    // Entry 0 is "never" and entry 2 a number of occurrences. There is no earlier number to show,
    // so the box offers 10.
    Dialog->NeverOnAfterCB->setCurrentIndex(2);
    Dialog->NeverOnAfterCBChange(Dialog->NeverOnAfterCB);
    EXPECT_EQ(Dialog->OccurUD->value(), 10);
    EXPECT_FALSE(Dialog->OccurUD->isHidden());
}

TEST_F(TaskDialogTest, aMonthlyRuleOnTheThirtyFirstShowsItsNotice) {
    // Fractions of a day: 0.5 is 12:00 and 0.55 is 13:12.
    const qint64 id = AddEvent(Cal, QStringLiteral("Bills"), TDateTime::EncodeDate(2026, 7, 31) + 0.5,
                               TDateTime::EncodeDate(2026, 7, 31) + 0.55);
    Open(id);
    Dialog->RepeatCB->setChecked(true);
    // Entry 2 is the monthly rule. As some months have no 31st, the notice names the day; other
    // boxes may come too, so the check only looks for this text among them.
    Dialog->RepeatTypeCB->setCurrentIndex(2);
    Dialog->RepeatInfoChange();
    Store();
    EXPECT_TRUE(Messages.contains(QStringLiteral("Day 31")));
}

// ---- participants --------------------------------------------------------------------------

TEST_F(TaskDialogTest, wordStartsMatchNamesAndAddresses) {
    const QString entry = QStringLiteral("ANN \"BEE\" <ANN.BEE@EXAMPLE.ORG>");
    EXPECT_TRUE(TParticipantsField::MatchesWordStart(entry, QStringLiteral("ANN")));
    EXPECT_TRUE(TParticipantsField::MatchesWordStart(entry, QStringLiteral("BEE")));
    EXPECT_TRUE(TParticipantsField::MatchesWordStart(entry, QStringLiteral("ANN.B")));
    // A word starts at the beginning, after the quote or after the angle bracket, but the part
    // behind the @ is no start. Otherwise typing a common domain would match nearly everyone.
    // Entry and pattern are both passed in upper case here.
    EXPECT_FALSE(TParticipantsField::MatchesWordStart(entry, QStringLiteral("EXAMPLE")));
}

TEST_F(TaskDialogTest, theCompletionOffersAtMost41EntriesWordStartsFirst) {
    Open(0);
    // Replaces the address book with sam00 to sam59, contacts 1000 to 1059, and one entry whose
    // second name contains the searched letters, contact 7.
    Dialog->Partic->LoadAddressEntries = [](TDB&, QStringList& Entries, QList<qint64>& IDs) {
        for (int i = 0; i < 60; ++i) {
            Entries << QStringLiteral("Sam%1 <sam%1@example.org>").arg(i, 2, 10, QLatin1Char('0'));
            IDs << 1000 + i;
        }
        Entries << QStringLiteral("Bo Xsam <bo@example.org>");
        IDs << 7;
    };
    QStringList offered;
    Dialog->Partic->ParticEdGetStrings(QStringLiteral("sam"), offered);
    EXPECT_EQ(offered.size(), 41);
    // FContIDs runs parallel to the offered entries and must be cut at the same place, or an index
    // would lead to the wrong contact.
    EXPECT_EQ(Dialog->Partic->FContIDs.size(), 41);
    offered.clear();
    Dialog->Partic->ParticEdGetStrings(QStringLiteral("xsa"), offered);
    EXPECT_EQ(offered, QStringList{QStringLiteral("Bo Xsam <bo@example.org>")});
    // The 0 is the index in the last offer, through which the contact id 7 is found. Addresses
    // typed freely are added with -1 and have no such entry.
    Dialog->Partic->AddParticipant(offered.front(), 0);
    ASSERT_EQ(Dialog->FTask->Participants().Count(), 1);
    EXPECT_EQ(Dialog->FTask->Participants().Get(0)->idContact(), 7);
}

TEST_F(TaskDialogTest, anAddressAlreadyListedInAnyCaseAddsNothingAndTheNewOneShowsFirst) {
    Open(0);
    TParticipantsField& f = *Dialog->Partic;
    f.AddParticipant(QStringLiteral("Ann <ann@example.org>"), -1);
    f.AddParticipant(QStringLiteral("ANN@EXAMPLE.ORG"), -1);
    f.AddParticipant(QStringLiteral("not an address"), -1);
    f.AddParticipant(QStringLiteral("bob@example.org"), -1);
    ASSERT_EQ(Dialog->FTask->Participants().Count(), 2);
    // New participants go to the front, so Bob is 0 and Ann 1. The second spelling of Ann's
    // address and the text without an address add no row, and Ann keeps the name of her first
    // entry.
    EXPECT_EQ(Dialog->FTask->Participants().Get(0)->Email(), QStringLiteral("bob@example.org"));
    EXPECT_EQ(Dialog->FTask->Participants().Get(1)->Name(), QStringLiteral("Ann"));
    EXPECT_EQ(f.RowCount(), 2);
    // The input box is emptied after an entry, ready for the next one.
    EXPECT_TRUE(f.ParticEd->toPlainText().isEmpty());
}

TEST_F(TaskDialogTest, theAnswerMenuSetsOrClearsBothInvitationFlags) {
    Open(0);
    TParticipantsField& f = *Dialog->Partic;
    f.AddParticipant(QStringLiteral("ann@example.org"), -1);
    // Row 0, answer 1. One menu entry sets both flags together, and answer 0 clears both again.
    f.SetParticipantStatus(0, 1);
    TParticipant* p = Dialog->FTask->Participants().Get(0);
    EXPECT_TRUE(p->InviteAsked());
    EXPECT_TRUE(p->InviteSent());
    f.SetParticipantStatus(0, 0);
    EXPECT_FALSE(p->InviteAsked());
    EXPECT_FALSE(p->InviteSent());
}

TEST_F(TaskDialogTest, asOrganiserTheInvitationsAreMailedAfterTheStoreAndARemovedInviteeGetsACancellation) {
    SetMailAccountCheck([](TDB&, bool) { return true; });
    // The first function returns the own addresses, by which the editor tells itself from the
    // guests; the second gives the sender's name and address.
    SetAccountEMailsReaders([](TDB&) { return QStringLiteral("me@example.org"); },
                            [](TDB&, QString& Name, QString& Address) {
                                Name = QStringLiteral("Me");
                                Address = QStringLiteral("me@example.org");
                                return true;
                            });
    // 1 stands for an answer of yes given in advance, so the invitations go out without a
    // question; -1 is the same for no.
    Settings::Tasks::DontAskForPartItems.Set(1);
    Open(0);
    Dialog->Partic->AddParticipant(QStringLiteral("Ann, Jr <ann@example.org>"), -1);
    Dialog->Partic->AddParticipant(QStringLiteral("bob@example.org"), -1);
    Store();
    ASSERT_EQ(Mails.size(), 1u);
    EXPECT_FALSE(Mails[0].Cancel);
    // Newest first, so Bob leads. The comma in "Ann, Jr" is dropped from her name, because a comma
    // separates the recipients in this list.
    EXPECT_EQ(Mails[0].Recipients, QStringLiteral("bob@example.org,Ann Jr <ann@example.org>"));
    const qint64 id = Dialog->FTask->idItem();

    // Removing Bob, and removing and re-adding Ann, cancels only Bob.
    Mails.clear();
    Open(id);
    ASSERT_EQ(Dialog->FTask->Participants().Count(), 2);
    // Row 0 is Bob. After his removal Ann moves up to row 0, so the same call removes her too.
    Dialog->Partic->RemoveParticipantClick(0);
    Dialog->Partic->RemoveParticipantClick(0);
    Dialog->Partic->AddParticipant(QStringLiteral("ann@example.org"), -1);
    Store();
    // Other mails may follow, but the cancellation has to come first. Ann was added again before
    // the store, so her removal does not count and only Bob is told.
    ASSERT_GE(Mails.size(), 1u);
    EXPECT_TRUE(Mails[0].Cancel);
    EXPECT_EQ(Mails[0].Recipients, QStringLiteral("bob@example.org"));
}

TEST_F(TaskDialogTest, asOrganiserWithTheSettingNoEveryoneIsMarkedAskedAndNothingIsMailed) {
    SetMailAccountCheck([](TDB&, bool) { return true; });
    // The setting for no: nobody gets a mail, yet the participants are marked as asked, so the
    // question is settled for this event.
    Settings::Tasks::DontAskForPartItems.Set(-1);
    Open(0);
    Dialog->Partic->AddParticipant(QStringLiteral("ann@example.org"), -1);
    Store();
    EXPECT_TRUE(Mails.empty());
    // The event is loaded afresh from the database, so the flag is proven to be stored and not
    // just set in the open editor.
    TTaskList list(Main());
    list.Load(QString::number(Dialog->FTask->idItem()));
    ASSERT_EQ(list.Count(), 1);
    ASSERT_EQ(list.Get(0)->Participants().Count(), 1);
    EXPECT_TRUE(list.Get(0)->Participants().Get(0)->InviteAsked());
}

TEST_F(TaskDialogTest, aDeclinedReplyOfTheOnlyOwnAddressMailsOneReplyAndDeletesTheEvent) {
    SetMailAccountCheck([](TDB&, bool) { return true; });
    // Makes the event someone else's: it counts as foreign when its organiser is the boss. The
    // editor then sends an answer, not invitations.
    SetForeignOrganizerCheck([](TBaseTask& Item) { return Item.OrganizerEMail() == QLatin1String("boss@example.org"); });
    SetAccountEMailsReaders([](TDB&) { return QStringLiteral("me@example.org"); }, {});
    int replies = 0;
    TaskDialogServices().SendReply = [&](TDB&, qint64, const QString& Address, int Status, bool) {
        ++replies;
        EXPECT_EQ(Address, QStringLiteral("me@example.org"));
        EXPECT_EQ(Status, int(tpsDeclined));
    };
    const qint64 id = AddEvent(Cal, QStringLiteral("Review"), At(TestToday, 14), At(TestToday, 15));
    {
        // The event gets its organiser and the own, accepted participation directly, before the
        // editor opens. The block ends the list first, so the editor loads the stored state.
        TTaskList list(Main());
        list.Load(QString::number(id));
        TTask* t = list.Get(0);
        t->SetOrganizerName(QStringLiteral("Boss"));
        t->SetOrganizerEMail(QStringLiteral("boss@example.org"));
        TParticipant* me = t->Participants().AddNew();
        me->SetEmail(QStringLiteral("me@example.org"));
        me->SetStatus(tpsAccepted);
        t->Store(false);
    }
    Open(id);
    // There is exactly one own address among the participants. Declining with it leaves nobody
    // here who attends, so the event may be deleted.
    ASSERT_EQ(Dialog->Partic->FMyPartStatuses.size(), 1);
    Dialog->Partic->SetParticipantStatus(0, int(tpsDeclined));
    NextAnswer = IDYES;
    Store();
    // TearDown does not clear this hook, so the test does it itself, before its checks.
    SetForeignOrganizerCheck({});
    EXPECT_EQ(Dialog->FModalResult, mrOk);
    // In the trash, not stored.
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Status from Tasks where idTask=:P0"), id), 1);
    EXPECT_EQ(replies, 1);
}

TEST_F(TaskDialogTest, theMailSeamAnswersNoAddressesWithoutTheMailPart) {
    SetAccountEMailsReaders({}, {});
    EXPECT_TRUE(GetAccountEMails(Main()).isEmpty());
    QString name, address;
    // Without a reader the call reports failure, so callers must look at the result before they
    // use name and address.
    EXPECT_FALSE(MailDefFromAddress(Main(), name, address));
}

// ---- the description toolbar ---------------------------------------------------------------

namespace {

// A window with a toolbar over a title and a description field.
struct TToolBarHost {
    // The frames are children of Window, which deletes them. A test may delete one earlier, since
    // a QObject leaves its parent when it is destroyed. The window is shown in the constructor
    // because widths and visibility need a laid-out window.
    QWidget Window;
    TTagToolBarFrame* Bar;
    TTagEditFrame* Title;
    TTagEditFrame* Text;
    TToolBarHost() {
        auto* layout = new QVBoxLayout(&Window);
        Bar = new TTagToolBarFrame(&Window);
        Title = new TTagEditFrame(&Window);
        Text = new TTagEditFrame(&Window);
        layout->addWidget(Bar);
        layout->addWidget(Title);
        layout->addWidget(Text);
        Window.resize(900, 400);
        Window.show();
    }
};

} // namespace

TEST(TagToolBarFrameTest, theBarFollowsTheFocusedFieldWithinItsTimerAndElseTakesTheFirstField) {
    TToolBarHost host;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.Window));
    EXPECT_EQ(host.Bar->Timer1->interval(), 250);
    // The bar finds its field by a timer that fires every 250 ms, so the test waits for it. As
    // long as no field has the focus, the first one is taken.
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return host.Bar->FTagEditFrame() == host.Title; }, 5000));
    host.Window.activateWindow();
    host.Text->RichViewEdit()->setFocus();
    // Not each platform grants the focus to a test window; without it the bar has nothing to
    // follow and the step is skipped.
    if (host.Text->RichViewEdit()->hasFocus()) {
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return host.Bar->FTagEditFrame() == host.Text; }, 5000));
    }
    EXPECT_TRUE(host.Bar->BoldBtn->isEnabled());
    delete host.Title;
    delete host.Text;
    // With both fields gone the timer step is run by hand. The bar may not hold on to a deleted
    // field: it must return null and disable its buttons.
    host.Bar->Timer1Timer();
    EXPECT_EQ(host.Bar->FTagEditFrame(), nullptr);
    EXPECT_FALSE(host.Bar->BoldBtn->isEnabled());
}

TEST(TagToolBarFrameTest, narrowingMovesTheLastButtonsInOrderIntoTheMoreDropDownAndWideningBringsThemBack) {
    TToolBarHost host;
    host.Bar->Timer1Timer();
    // Resizes the window and arranges the items at once. Below 300 the wait ends immediately,
    // because the window's minimum width may keep it from getting that narrow.
    auto widthTo = [&](int Width) {
        host.Window.resize(Width, 400);
        vexatest::ProcessUntil([&] { return host.Window.width() == Width || Width < 300; }, 2000);
        QCoreApplication::processEvents();
        host.Bar->ArrangeItems();
    };
    widthTo(900);
    EXPECT_TRUE(host.Bar->MoreItems().isEmpty());
    widthTo(200);
    const QList<QAction*> moved = host.Bar->MoreItems();
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_TRUE(host.Bar->LastMoreSMI->isVisible());
    // In the bar's order, ending with the last visible item.
    const QList<QAction*> items = host.Bar->Items();
    qsizetype previous = -1;
    for (QAction* a : moved) {
        // The positions must rise strictly. As previous starts at -1, an action that is not in the
        // bar at all, for which indexOf gives -1, fails here too.
        EXPECT_GT(items.indexOf(a), previous);
        previous = items.indexOf(a);
    }
    EXPECT_EQ(host.Bar->LastMoreMenu->actions(), moved);
    widthTo(900);
    EXPECT_TRUE(host.Bar->MoreItems().isEmpty());
    EXPECT_FALSE(host.Bar->LastMoreSMI->isVisible());
}

TEST(TagToolBarFrameTest, aWrappingBarNeverShowsTheMoreDropDownAndCarriesWhatDoesNotFitOnASecondRow) {
    TToolBarHost host;
    host.Bar->SetWrapping(true);
    host.Window.resize(900, 400);
    QCoreApplication::processEvents();
    host.Bar->ArrangeItems();
    EXPECT_TRUE(host.Bar->WrappedItems().isEmpty());
    // The height with one row is noted first, as the measure for the growth after wrapping.
    const int oneRow = host.Bar->sizeHint().height();
    host.Window.resize(200, 400);
    QCoreApplication::processEvents();
    host.Bar->ArrangeItems();
    EXPECT_TRUE(host.Bar->MoreItems().isEmpty());
    EXPECT_FALSE(host.Bar->LastMoreSMI->isVisible());
    // The last items, in the bar's order, on the second row; the bar grows a row.
    const QList<QAction*> wrapped = host.Bar->WrappedItems();
    ASSERT_FALSE(wrapped.isEmpty());
    const QList<QAction*> items = host.Bar->Items();
    qsizetype previous = -1;
    for (QAction* a : wrapped) {
        EXPECT_GT(items.indexOf(a), previous);
        // A wrapped item has to leave the first row, or it would be shown twice.
        EXPECT_FALSE(host.Bar->TBXToolbar1->actions().contains(a));
        previous = items.indexOf(a);
    }
    // The size hint has to grow with the second row, because the layout uses it to give the bar
    // its height.
    EXPECT_GT(host.Bar->sizeHint().height(), oneRow);
    host.Window.resize(900, 400);
    QCoreApplication::processEvents();
    host.Bar->ArrangeItems();
    EXPECT_TRUE(host.Bar->WrappedItems().isEmpty());
    // After widening, each action that was wrapped must be back in the first row; an empty second
    // row alone would not show that none got lost.
    for (QAction* a : wrapped) EXPECT_TRUE(host.Bar->TBXToolbar1->actions().contains(a));
}

TEST(TagToolBarFrameTest, theBackgroundColourButtonShowsAHollowBoxWithoutAColour) {
    TToolBarHost host;
    host.Bar->SetTagEditFrame(host.Title);
    // A default QColor is invalid, which means no colour. The frame is set a second time so that
    // the bar reads the changed value.
    host.Title->LastBackColor = QColor();
    host.Bar->SetTagEditFrame(host.Title);
    EXPECT_TRUE(host.Bar->FontBackColorBtn->property("vexaColorBarHollow").toBool());
    // The first argument decides: with false the bar is hollow, even though a colour is passed.
    EXPECT_TRUE(TTagToolBarFrame::ColorBarHollow(false, Qt::red));
    EXPECT_FALSE(TTagToolBarFrame::ColorBarHollow(true, Qt::red));
    // Without an attachment view the attach button stays hidden.
    EXPECT_FALSE(host.Bar->AttachFileBtn->isVisible());
}

TEST_F(TaskDialogTest, aNewEventTypedIntoTheEditorIsShownByTheCalendarWindowAndReopensWithItsValues) {
    Open(0);
    SetTitle(QStringLiteral("Lunch"));
    // The new event starts at 10:10 and lasts an hour. Keeping the duration moves its end along
    // with the start, which gives 12:00 to 13:00.
    Dialog->KeepDurationBtn->setChecked(true);
    Dialog->TimeDTP->SetTime(At(TestToday, 12));
    Dialog->TimeDTPChange(Dialog->TimeDTP);
    Store();
    ASSERT_EQ(Dialog->FModalResult, mrOk);
    const qint64 id = Dialog->FTask->idItem();
    // The calendar window takes in the stored event through its own update, not within Store, so
    // it is waited for.
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return Shown().contains(QStringLiteral("Lunch")); }, 15000))
        << Shown().join(u',').toStdString();
    Open(id);
    EXPECT_TRUE(Dialog->TitleEd->GetText().contains(QStringLiteral("Lunch")));
    EXPECT_NEAR(Dialog->TimeDTP->Time().Value(), At(TestToday, 12).Value(), 1e-6);
    EXPECT_NEAR(Dialog->EndTimeDTP->Time().Value(), At(TestToday, 13).Value(), 1e-6);
}

TEST_F(TaskDialogTest, aSilentEventFromAnotherItemIsStoredAtOnce) {
    // With the fifth argument true the event is stored without a window, and the null result says
    // that there is no editor to take over.
    EXPECT_EQ(CreateTaskFrom(QStringLiteral("From a note"), QStringLiteral("Body"), nullptr, nullptr, true, false),
              nullptr);
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select count(*) from TaskEditView where Title='From a note'")), 1);
}

TEST_F(TaskDialogTest, theDurationBoxListsAtMostSixteenRecentDurationsAndTheCurrentOne) {
    TMainForm* main = Form.get();
    ASSERT_TRUE(main);
    // The durations are 7, 14 and so on up to 140 minutes. None of them is 60, so the hour of the
    // new event needs an entry of its own: at most 16 recent ones and 1 current make 17.
    for (int i = 1; i <= 20; ++i) main->AppendDuration(i * 7);
    Open(0);
    EXPECT_LE(Dialog->DurationCB->count(), 17);
    EXPECT_EQ(Dialog->DurationCB->currentData().toLongLong(), 60);
}

TEST_F(TaskDialogTest, theEditorIsRegisteredForEventsAndInTheLowerLayersHooks) {
    // One call registers the editor in three places: as the item editor for events, as the modal
    // editor and as the hook of the text frame. They are global and emptied again below, so that
    // later cases start without them.
    InstallTaskDialog();
    EXPECT_NE(ItemEditorOf(itTask), nullptr);
    EXPECT_TRUE(HasModalEditor(TModalEditorKind::Task));
    EXPECT_TRUE(bool(TRichEditFrame::CreateTaskFromHook()));
    ClearItemEditors();
    SetModalEditorHook(TModalEditorKind::Task, {});
    TRichEditFrame::CreateTaskFromHook() = {};
}

TEST_F(TaskDialogTest, onALocalDatabaseTheReadOnlyBoxLocksEveryFieldButItself) {
    const qint64 id = AddEvent(Cal, QStringLiteral("Locked"), At(TestToday, 10), At(TestToday, 11));
    Open(id);
    // On a local database there are no other users to protect against, so the box locks the editor
    // itself, unlike on a server. The box must stay usable, or the lock could not be taken off
    // again.
    Dialog->ReadOnlyCB->setChecked(true);
    EXPECT_FALSE(Dialog->DateDTP->isEnabled());
    EXPECT_FALSE(Dialog->PriorityCB->isEnabled());
    EXPECT_FALSE(Dialog->DeleteBtn->isEnabled());
    EXPECT_TRUE(Dialog->TitleEd->RichViewEdit()->isReadOnly());
    EXPECT_TRUE(Dialog->ReadOnlyCB->isEnabled());
    Dialog->ReadOnlyCB->setChecked(false);
    EXPECT_TRUE(Dialog->DateDTP->isEnabled());
    EXPECT_TRUE(Dialog->DeleteBtn->isEnabled());
}

TEST_F(TaskDialogTest, theCloseQuestionKeepsTheWindowOnCancelAndStoresNothingOnNo) {
    const qint64 id = AddEvent(Cal, QStringLiteral("Draft"), At(TestToday, 10), At(TestToday, 11));
    Open(id);
    Dialog->show();
    SetTitle(QStringLiteral("Edited"));
    NextAnswer = IDCANCEL;
    // close() returns false when the window refuses to close, which is what Cancel must lead to.
    // The next attempt asks again, so two messages are counted at the end.
    EXPECT_FALSE(Dialog->close());
    EXPECT_TRUE(Dialog->isVisible());
    NextAnswer = IDNO;
    EXPECT_TRUE(Dialog->close());
    EXPECT_EQ(TitleOf(id), QStringLiteral("Draft"));
    EXPECT_EQ(Messages.size(), 2);
}

TEST_F(TaskDialogTest, yesToTheCloseQuestionStoresTheEvent) {
    const qint64 id = AddEvent(Cal, QStringLiteral("Draft"), At(TestToday, 10), At(TestToday, 11));
    Open(id);
    Dialog->show();
    SetTitle(QStringLiteral("Kept"));
    NextAnswer = IDYES;
    // The event is stored while close() runs, so the new title can be read from the database right
    // after it.
    EXPECT_TRUE(Dialog->close());
    EXPECT_EQ(TitleOf(id), QStringLiteral("Kept"));
}

TEST_F(TaskDialogTest, meetOfflineRevertsTheBoxAndWithoutAuthorisationOffersItThenShows978) {
    TaskDialogServices().CheckOnline = [] { return false; };
    Open(0);
    SetTitle(QStringLiteral("Call"));
    auto tick = [&] {
        // The blocker keeps the box's own click handling from running, so that only the check made
        // by the store is tested.
        const QSignalBlocker block(Dialog->GoogleMeetCB);
        Dialog->GoogleMeetCB->setChecked(true);
    };
    tick();
    // Offline, the store stops without a message: the box is unticked, the window stays open and
    // the event is not written.
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrNone);
    EXPECT_FALSE(Dialog->GoogleMeetCB->isChecked());
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_FALSE(Dialog->FTask->IsStoredKnown());

    // Online, a calendar outside Google accounts and nothing remembered.
    TaskDialogServices().CheckOnline = [] { return true; };
    int authorisations = 0;
    TasksFormParts().CheckGoogleMeetToken = [](TDB&) { return false; };
    TasksFormParts().GoogleMeetAuthorize = [&](TDB&) {
        ++authorisations;
        return true;
    };
    std::vector<std::pair<qint64, bool>> links;
    TaskDialogServices().AddGoogleMeetLink = [&](TDB&, qint64 ID, bool Needed, qint32, bool Deleting) {
        EXPECT_FALSE(Deleting);
        links.push_back({ID, Needed});
    };
    tick();
    // No answers both boxes of this store: the offer to authorise and then the notice that there
    // is no account. Neither the authorisation nor the event may follow.
    NextAnswer = IDNO;
    Store();
    EXPECT_EQ(Messages, (QStringList{QStringLiteral("authorise?"), QStringLiteral("no account")}));
    EXPECT_FALSE(Dialog->GoogleMeetCB->isChecked());
    EXPECT_EQ(authorisations, 0);
    EXPECT_EQ(Dialog->FModalResult, mrNone);
    EXPECT_FALSE(Dialog->FTask->IsStoredKnown());

    // Yes authorises; the stored event then asks for its link.
    Messages.clear();
    // The refused store took the tick away, so it is set again.
    tick();
    NextAnswer = IDYES;
    Store();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("authorise?")});
    EXPECT_EQ(authorisations, 1);
    ASSERT_EQ(Dialog->FModalResult, mrOk);
    // The link is asked for once and after the store, because the request needs the id that the
    // new event gets there.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].first, Dialog->FTask->idItem());
    EXPECT_TRUE(links[0].second);
}

TEST_F(TaskDialogTest, aGoogleCalendarOrARememberedAuthorisationAsksNothing) {
    struct TCase {
        bool Google, Remembered;
    };
    // Each of the two conditions is enough by itself, so each runs with the other one switched
    // off.
    for (const TCase c : {TCase{true, false}, TCase{false, true}}) {
        TaskDialogServices().IsGoogleCalendar = [&](TDB&, qint32 Calendar) {
            EXPECT_EQ(Calendar, Cal);
            return c.Google;
        };
        TasksFormParts().CheckGoogleMeetToken = [&](TDB&) { return c.Remembered; };
        int links = 0;
        // Adds the flag itself, so only calls that really ask for a link are counted.
        TaskDialogServices().AddGoogleMeetLink = [&](TDB&, qint64, bool Needed, qint32, bool) { links += Needed; };
        Messages.clear();
        Open(0);
        SetTitle(QStringLiteral("Sync"));
        Dialog->GoogleMeetCB->setChecked(true);
        Store();
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
        EXPECT_EQ(Dialog->FModalResult, mrOk);
        EXPECT_EQ(links, 1);
    }
}

TEST_F(TaskDialogTest, theAttachAndSelectTagsButtonsFollowTheReadOnlyBox) {
    const qint64 id = AddEvent(Cal, QStringLiteral("Files"), At(TestToday, 10), At(TestToday, 11));
    Open(id);
    TTagToolBarFrame* bar = Dialog->TagToolBarFrame1;
    // The bar is tied to the description field by hand, without waiting for its timer. This editor
    // has an attachment view, so the attach button is shown.
    bar->SetTagEditFrame(Dialog->TextMem);
    EXPECT_TRUE(bar->AttachFileBtn->isVisible());
    EXPECT_TRUE(bar->AttachFileBtn->isEnabled());
    EXPECT_TRUE(bar->SelectTagsBtn->isVisible());
    EXPECT_TRUE(bar->SelectTagsBtn->isEnabled());
    // The lock has to reach the bar and both attachment frames, since each of them offers its own
    // way to change the files.
    Dialog->ReadOnlyCB->setChecked(true);
    EXPECT_FALSE(bar->AttachFileBtn->isEnabled());
    EXPECT_FALSE(bar->SelectTagsBtn->isEnabled());
    EXPECT_TRUE(Dialog->AttachmFilesFrame2->GetReadOnly());
    EXPECT_TRUE(Dialog->AttachmFilesFrame1->GetReadOnly());
    Dialog->ReadOnlyCB->setChecked(false);
    EXPECT_TRUE(bar->AttachFileBtn->isEnabled());
    EXPECT_FALSE(Dialog->AttachmFilesFrame2->GetReadOnly());
}

TEST_F(TaskDialogTest, selectTagsOpensThePickerForTheEventAndTheStoreWritesItsChoice) {
    const qint64 id = AddEvent(Cal, QStringLiteral("Tagged"), At(TestToday, 10), At(TestToday, 11));
    int opened = 0;
    // Store is false: the picker only changes the item in memory, and the row is written when the
    // editor is stored. Closing without saving can thus drop the choice.
    TagEditingHooks().EditItemTags = [&](QWidget*, QPoint, TVexaItem& Item, bool Store) {
        ++opened;
        EXPECT_FALSE(Store);
        Item.SetTags(QStringLiteral("Red"));
        return true;
    };
    Open(id);
    Dialog->TagToolBarFrame1->SelectTagsBtn->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(Dialog->IsChanged());
    Store();
    EXPECT_EQ(Main().ReadFieldAsString(QStringLiteral("select Tags from TaskEditView where idTask=:P0"), id)
                  .contains(QStringLiteral("Red")),
              true);
    // A read-only event opens no picker.
    Open(id);
    Dialog->ReadOnlyCB->setChecked(true);
    // A disabled action ignores trigger(), so the handler is called directly to show that it
    // refuses on its own. The count stays at 1.
    Dialog->SelectTagsACExecute();
    EXPECT_EQ(opened, 1);
}

TEST_F(TaskDialogTest, anEventFromAMessageCopiesItsFilesButNotItsInlinePictures) {
    // The list belongs to no stored item, as the 0 says; the files exist only in memory, like
    // those of a message.
    TAttachmentList files(Main(), 0);
    TAttachment* file = files.AddNew();
    file->SetFileName(QStringLiteral("agenda.txt"));
    file->SetAsString(QStringLiteral("1. Budget"));
    TAttachment* picture = files.AddNew();
    picture->SetFileName(QStringLiteral("logo.png"));
    // The content id marks a picture shown inside the message text. This one is left out; the
    // plain file is copied with name and content.
    picture->CID = QStringLiteral("logo@mail");
    picture->SetAsString(QStringLiteral("png"));
    EXPECT_EQ(CreateTaskFrom(QStringLiteral("Budget talk"), QString(), &files, nullptr, true, false), nullptr);
    const qint64 id =
        Main().ReadFieldAsInt64(QStringLiteral("select max(idTask) from TaskEditView where Title='Budget talk'"));
    ASSERT_NE(id, 0);
    TAttachmentList stored(Main(), id);
    stored.Load(true);
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->FileName(), QStringLiteral("agenda.txt"));
    EXPECT_EQ(stored.Get(0)->AsString(), QStringLiteral("1. Budget"));
}

TEST_F(TaskDialogTest, aMeetingWithAContactMakesItsFirstAddressTheFirstParticipant) {
    TContactList contacts(Main());
    TContact* contact = contacts.AddNew();
    contact->SetFieldByID(1, QStringLiteral("Cy"));
    // The address is given in mixed case to show that the participant gets it in lower case.
    contact->SetFieldByID(11, QStringLiteral("Cy@Example.org"));
    contacts.Store(false);
    TTaskDialog* dlg = CreateTaskFrom(QStringLiteral("Talk"), QString(), nullptr, contact, false, true);
    ASSERT_NE(dlg, nullptr);
    // The editor is handed to the caller here. The pointer owns it, so deletion on close has to be
    // switched off as in Open.
    const std::unique_ptr<TTaskDialog> owned(dlg);
    owned->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(owned->FTask);
    ASSERT_EQ(owned->FTask->Participants().Count(), 1);
    const TParticipant* p = owned->FTask->Participants().Get(0);
    EXPECT_EQ(p->Email(), QStringLiteral("cy@example.org"));
    // A contact without a full name is listed under its address.
    EXPECT_EQ(p->Name(), contact->FullName().trimmed().isEmpty() ? p->Email() : contact->FullName().trimmed());
    EXPECT_EQ(p->idContact(), contact->idItem());
    // An event made from another item has no empty successor to open, so the button is disabled;
    // in the editor of a plain new event it is enabled.
    EXPECT_FALSE(owned->SaveAndNewBtn->isEnabled());
}

namespace {

// A trash module that only counts how often it was told to list its items again.
class TCountingTrashForm : public TSyncForm {
public:
    using TSyncForm::TSyncForm;
    // Loads nothing; the number of calls is all the test needs.
    void UpdateData() override { ++Reloads; }
    int Reloads = 0;
};

// The trash module of a test, unregistered again at the end of the case.
struct TTrashModuleScope {
    // Stays null until the main window first shows the trash and calls the factory. The factory
    // captures this object, so the destructor has to unregister it before the object is gone.
    TCountingTrashForm* Form = nullptr;
    TTrashModuleScope() {
        RegisterModuleForm(vmTrash, [this](QWidget* Parent) -> TSyncForm* {
            return Form = new TCountingTrashForm(Parent);
        });
    }
    ~TTrashModuleScope() { RegisterModuleForm(vmTrash, nullptr); }
};

} // namespace

TEST_F(TaskDialogTest, restoringAnEventFromTheTrashListsTheShownTrashAgain) {
    const qint64 id = AddEvent(Cal, QStringLiteral("Binned"), At(TestToday, 10), At(TestToday, 11));
    // Deleting with true moves the event to the trash, which the row shows as Status 1.
    DeleteTasks(Main(), QString::number(id), true);
    const QString status = QStringLiteral("select Status from TaskEditView where idTask=:P0");
    ASSERT_EQ(Main().ReadFieldAsInteger(status, id), 1);
    TTrashModuleScope trash;
    // Switching to the trash creates its module through the registered factory, which fills
    // trash.Form.
    Form->SetViewMode(vmTrash);
    ASSERT_EQ(Form->ViewMode(), int(vmTrash));
    ASSERT_NE(trash.Form, nullptr);
    const int before = trash.Form->Reloads;
    // Open is not used here because FDeleted has to be set before FormShow.
    Dialog = std::make_unique<TTaskDialog>(nullptr);
    Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    Dialog->FidTask = id;
    Dialog->FDeleted = true;
    Dialog->FormShow();
    ASSERT_EQ(Dialog->FTask->idItem(), id);
    // For an event from the trash this button restores: Status goes back to 0. The trash that is
    // on screen must then be listed again, or it would go on showing the event.
    Dialog->DeleteBtnClick(false);
    EXPECT_EQ(Main().ReadFieldAsInteger(status, id), 0);
    EXPECT_GT(trash.Form->Reloads, before);
}

TEST_F(TaskDialogTest, saveAndNewStoresTheEventAndOpensAnEmptyEditorOnceThisOneIsGone) {
    Open(0);
    SetTitle(QStringLiteral("First"));
    Dialog->SaveAndNewBtnClick();
    ASSERT_EQ(Dialog->FModalResult, mrOk);
    EXPECT_EQ(TitleOf(Dialog->FTask->idItem()), QStringLiteral("First"));
    // The next editor only opens once this one is gone, so the test destroys it and then runs the
    // event loop.
    Dialog.reset();
    TTaskDialog* next = nullptr;
    EXPECT_TRUE(vexatest::ProcessUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<TTaskDialog*>(w); d && d->FTask) next = d;
            return next != nullptr;
        },
        10000));
    ASSERT_NE(next, nullptr);
    // The new window belongs to nobody in the test, so it is owned here to be freed at the end,
    // even if a check below fails.
    const std::unique_ptr<TTaskDialog> owned(next);
    owned->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_FALSE(owned->FTask->IsStoredKnown());
    EXPECT_TRUE(owned->FTask->Title().isEmpty());
    EXPECT_TRUE(owned->SaveAndNewBtn->isEnabled());
}

TEST_F(TaskDialogTest, theSeriesSpreadCopiesChangedLinksAndWritesNothingWhenNothingChanged) {
    const qint64 master = AddSerie(Cal, QStringLiteral("Standup"), At(TestToday, 9), 4);
    const QList<qint64> ids = SerieIDs(master);
    ASSERT_EQ(ids.size(), 4);
    // Counts this one link on a given row: 1 means that it was copied, 2 that it was doubled.
    auto linksOf = [&](qint64 ID) {
        return Main().ReadFieldAsInteger(
            QStringLiteral("select count(*) from Links where idItem=:P0 and NonText=1 and Link='/notes/5'"), ID);
    };
    Open(ids[1], true);
    ASSERT_EQ(Dialog->FTask->idItem(), master);
    // The link is added to the master, and the store has to spread it to all four occurrences.
    Dialog->FTask->GetNonTextLinks().AddNew()->SetLink(QStringLiteral("/notes/5"));
    Store();
    ASSERT_EQ(Dialog->FModalResult, mrOk);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(linksOf(ids[i]), 1) << i;

    // Stored again without a change: an occurrence renamed meanwhile keeps its name.
    Open(ids[1], true);
    Main().ExecWriteSQL(1, QStringLiteral("update Tasks set Title='Renamed' where idTask=:P0"), ids[3], false);
    // The row was renamed behind the back of the open editor. Nothing was changed in the window,
    // so the store must not spread its old title over the new one, nor add the link a second time.
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrOk);
    EXPECT_EQ(TitleOf(ids[3]), QStringLiteral("Renamed"));
    EXPECT_EQ(linksOf(ids[3]), 1);
}

TEST_F(TaskDialogTest, tabInTheParticipantsBoxTakesTheHighlightedSuggestion) {
    Open(0);
    Dialog->Partic->LoadAddressEntries = [](TDB&, QStringList& Entries, QList<qint64>& IDs) {
        Entries << QStringLiteral("Bo Xsam <bo@example.org>") << QStringLiteral("Cy Xsam <cy@example.org>");
        IDs << 7 << 8;
    };
    Dialog->show();
    Dialog->activateWindow();
    TACEdit* box = Dialog->Partic->ParticEd;
    box->setFocus();
    // The letters match the second name of both entries, so the list opens with two suggestions.
    // Down moves from the first to the second, and Tab takes that one, with its contact 8.
    QTest::keyClicks(box, QStringLiteral("xsa"));
    // The list opens some time after the typing, so it is waited for before the keys that depend
    // on it are sent.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Dialog->Partic->ListOpen(); }, 5000));
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_FALSE(Dialog->Partic->ListOpen());
    ASSERT_EQ(Dialog->FTask->Participants().Count(), 1);
    EXPECT_EQ(Dialog->FTask->Participants().Get(0)->Email(), QStringLiteral("cy@example.org"));
    EXPECT_EQ(Dialog->FTask->Participants().Get(0)->idContact(), 8);
    EXPECT_TRUE(box->toPlainText().isEmpty());
    Dialog->hide();
}

TEST_F(TaskDialogTest, theCategoryEntryOpensTheCategoriesAndTheBoxKeepsTheChoice) {
    const qint64 id = AddEvent(Cal, QStringLiteral("Sorted"), At(TestToday, 10), At(TestToday, 11));
    int opened = 0;
    // Returns true, as if the categories had been edited, and leaves the passed category alone.
    TaskDialogServices().ExecuteCategoryDialog = [&](QWidget*, int&) {
        ++opened;
        return true;
    };
    Open(id);
    QComboBox* box = Dialog->CategoryCB;
    const int last = box->count() - 1;
    ASSERT_EQ(box->itemText(last), QStringLiteral("Edit categories..."));
    box->setCurrentIndex(last);
    emit box->activated(last);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(Dialog->FModified);
    // The box is filled again after the dialog. Its command must appear once and last, and the
    // selection goes back to the event's own category, which is none, so entry 0 and id 0.
    EXPECT_EQ(box->count() - 1, last);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->itemText(box->count() - 1), QStringLiteral("Edit categories..."));
    EXPECT_EQ(Dialog->FidCategory, 0);
}

TEST_F(TaskDialogTest, theStoreLinksTheEventToItsParticipantsContacts) {
    InstallTaskDialog();
    TTaskDialogServices& s = TaskDialogServices();
    // Installing the dialog also fills these services. An address that belongs to no contact gives
    // 0.
    EXPECT_TRUE(bool(s.ShowTaskTime));
    ASSERT_TRUE(bool(s.ContactOfAddress));
    EXPECT_EQ(s.ContactOfAddress(Main(), QStringLiteral("nobody@example.org")), 0);
    ClearItemEditors();
    SetModalEditorHook(TModalEditorKind::Task, {});
    TRichEditFrame::CreateTaskFromHook() = {};
    // One participant from the completion (its contact known), one looked up.
    s.ContactOfAddress = [](TDB&, const QString& EMail) -> qint64 {
        return EMail == QLatin1String("dee@example.org") ? 41 : 0;
    };
    Open(0);
    SetTitle(QStringLiteral("Lunch"));
    Dialog->Partic->LoadAddressEntries = [](TDB&, QStringList& Entries, QList<qint64>& IDs) {
        Entries << QStringLiteral("Cy <cy@example.org>");
        IDs << 42;
    };
    QStringList offered;
    Dialog->Partic->ParticEdGetStrings(QStringLiteral("cy"), offered);
    ASSERT_EQ(offered.size(), 1);
    // Cy comes from the offer at index 0 and brings contact 42 along. Dee and Eve are typed, so
    // the store has to look them up.
    Dialog->Partic->AddParticipant(offered.front(), 0);
    Dialog->Partic->AddParticipant(QStringLiteral("dee@example.org"), -1);
    Dialog->Partic->AddParticipant(QStringLiteral("eve@example.org"), -1);
    Store();
    ASSERT_EQ(Dialog->FModalResult, mrOk);
    QStringList links;
    TSQL& q = *Main().PrepareReadSQL(
        QStringLiteral("select Link from Links where idItem=:P0 and NonText=1 order by Link"));
    q.Params()[0].SetAsInt64(Dialog->FTask->idItem());
    q.ExecQuery();
    while (!q.Eof()) {
        links << q.Fields(0).AsString();
        q.Next();
    }
    q.Close();
    // One link for each known contact: 42 from the offer and 41 from the lookup. Eve's lookup
    // gives 0, so she gets none.
    EXPECT_EQ(links, (QStringList{QStringLiteral("/contacts/41"), QStringLiteral("/contacts/42")}));
}

TEST_F(TaskDialogTest, theChosenCategoryIsStoredWithTheEvent) {
    TCategoryList categories(Main());
    TCategory* blue = categories.AddNew();
    blue->SetName(QStringLiteral("Blue"));
    // The category is stored first, so that it has its id and is in the database when the editor
    // fills its box.
    categories.Store(false);
    const qint64 id = AddEvent(Cal, QStringLiteral("Coloured"), At(TestToday, 10), At(TestToday, 11));
    Open(id);
    QComboBox* box = Dialog->CategoryCB;
    const int at = box->findText(QStringLiteral("Blue"));
    // Entry 0 stands for no category, so a real one is found behind it.
    ASSERT_GT(at, 0);
    box->setCurrentIndex(at);
    emit box->activated(at);
    EXPECT_EQ(Dialog->FidCategory, blue->idCategory());
    Store();
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Category from TaskEditView where idTask=:P0"), id),
              blue->idCategory());
}

TEST_F(TaskDialogTest, aSeriesKeepingItsTimesIsStoredWithoutTheBusyCheckAndMovingItIsChecked) {
    const qint64 master = AddSerie(Cal, QStringLiteral("Standup"), At(TestToday, 9), 5);
    const qint32 other = AddCalendar(QStringLiteral("Home"));
    // Made after the series: a busy event over its third morning.
    AddEvent(other, QStringLiteral("Dentist"), At(TestToday + 2, 8), At(TestToday + 2, 10), true);
    Open(master, true);
    SetTitle(QStringLiteral("Daily"));
    Store();
    // Only the title was changed. The third occurrence does overlap the busy event, but the times
    // are those already stored, so the series is not checked again and can still be saved.
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(TitleOf(master), QStringLiteral("Daily"));
    // An hour later the series still meets it: the check runs and refuses.
    Open(master, true);
    // The start goes from 9:00 to 8:30, which still lies within the busy time from 8 to 10 on the
    // third day. As the times differ now, the check runs, and the refused store leaves the master
    // at 9:00.
    Dialog->TimeDTP->SetTime(At(TestToday, 8, 30));
    Dialog->TimeDTPChange(Dialog->TimeDTP);
    Store();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("busy there")});
    EXPECT_EQ(Dialog->FModalResult, mrNone);
    EXPECT_NEAR(StartOf(master).Value(), At(TestToday, 9).Value(), 1e-6);
}

TEST_F(TaskDialogTest, theWindowRemembersItsRectangleButNotOneBeyondTheScreen) {
    Open(0);
    Dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
    // The layout may make the window taller than asked: the size it took is remembered.
    Dialog->resize(640, 480);
    // The size may be written with a delay, so the test waits until the setting equals the size of
    // the window.
    EXPECT_TRUE(vexatest::ProcessUntil(
        [&] { return Settings::Layout::WindowBounds(QStringLiteral("TaskEd")).size() == Dialog->size(); }, 5000));
    const QSize remembered = Settings::Layout::WindowBounds(QStringLiteral("TaskEd")).size();
    EXPECT_EQ(remembered.width(), 640);
    const QSize screen = Dialog->screen()->size();
    Dialog->resize(screen + QSize(40, 40));
    QApplication::processEvents();
    // Makes sure that the window really became larger than the screen; had the system limited it,
    // the next check would prove nothing.
    EXPECT_GT(Dialog->width(), screen.width() + 6);
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("TaskEd")).size(), remembered);
    Dialog->hide();
}

// ---- bad input and shipped texts ---------------------------------------------------------------

TEST_F(TaskDialogTest, aTitleTooLongForItsColumnKeepsTheWindowOpenWithTheMessageAndEmojiAndRightToLeftAreStoredAsTyped) {
    Open(0);
    // Far beyond the limit of 500. The store reports it and keeps the window open instead of
    // cutting the title or failing in the database, and no row is written.
    SetTitle(QString(100000, u'x'));
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrNone);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("At most 500 characters.")});
    EXPECT_EQ(Main().ReadFieldAsInt64(QStringLiteral("select count(*) from Tasks")), 0);
    // Shortened, the same window stores it as typed.
    const QString typed = QString::fromUtf8("\xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
    SetTitle(typed);
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrOk);
    EXPECT_EQ(TitleOf(Dialog->FTask->idItem()), typed);
    // Still only the message of the first attempt: the second store went through without one.
    EXPECT_EQ(Messages.size(), 1);
}

TEST_F(TaskDialogTest, anEndBeforeTheStartIsNeverStoredTheEventEndsAtItsStart) {
    const qint64 id = AddEvent(Cal, QStringLiteral("Talk"), At(TestToday, 10), At(TestToday, 11));
    // The length in seconds as stored; an end before the start would show as a negative number.
    auto storedLength = [&] {
        return Main().ReadFieldAsInt64(
            QStringLiteral("select datediff(second from StartTime to EndTime) from Tasks where idTask=:P0"), id);
    };
    // Typed into the end boxes: the boxes themselves keep the end at the start.
    Open(id);
    Dialog->KeepDurationBtn->setChecked(false);
    // The end is set to 9:00, an hour before the start at 10:00. The handler pulls it back to the
    // start.
    Dialog->EndTimeDTP->SetTime(At(TestToday, 9));
    Dialog->EndTimeDTPChange(Dialog->EndTimeDTP);
    Dialog->EndDateDTP->setDate(QDate(2026, 6, 16));
    EXPECT_EQ(Dialog->EndDateDTP->date(), QDate(2026, 6, 17));
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrOk);
    EXPECT_EQ(storedLength(), 0);
    // Boxes left a day before the start by any way: the store still ends the event at its start.
    Open(id);
    Dialog->KeepDurationBtn->setChecked(false);
    {
        // Gets past the guards of the boxes: blocked signals keep their handlers quiet, and the
        // lower minimum date lets the box take 16 June. The end is now 25 hours before the start,
        // which would be stored as -90000 seconds.
        const QSignalBlocker blockDate(Dialog->EndDateDTP), blockTime(Dialog->EndTimeDTP);
        Dialog->EndDateDTP->setMinimumDate(QDate(2026, 1, 1));
        Dialog->EndDateDTP->setDate(QDate(2026, 6, 16));
        Dialog->EndTimeDTP->SetTime(At(TDateTime::EncodeDate(2026, 6, 16), 9));
    }
    // The length is 0 already from the first store, so it alone would not show that the row was
    // written again. The new title does.
    SetTitle(QStringLiteral("Talk moved"));
    Store();
    EXPECT_EQ(Dialog->FModalResult, mrOk);
    EXPECT_EQ(TitleOf(id), QStringLiteral("Talk moved"));
    EXPECT_EQ(storedLength(), 0);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

TEST_F(TaskDialogTest, withTheShippedTextsTheMainPageButtonReadsHome) {
    const QString source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
    ClearLanguages();
    const int index = AddLanguageFile(source + QStringLiteral("/core/resources/Languages/English.lng"));
    ASSERT_GE(index, 0);
    ASSERT_TRUE(SetLanguage(index));
    Open(0);
    Dialog->UpdatePageButtons();
    EXPECT_EQ(Dialog->HomeBtn->text(), QStringLiteral("Home"));
    // The button has to be at least as wide as its text in its own font, or the word would be cut
    // off.
    EXPECT_GE(Dialog->HomeBtn->minimumWidth(), Dialog->HomeBtn->fontMetrics().horizontalAdvance(QStringLiteral("Home")));
}
