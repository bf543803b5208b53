/*
 * Runs the print dialogs for to-dos, passwords, contacts, notes and the calendar against a
 * temporary database and an invented printer list, and checks what they print, preview, remember
 * or refuse. Dialogs opened through the ExecutePrint functions are answered by polling timers of
 * the fixture: one runs a step on the print dialog, the other saves a shown preview as PDF, reads
 * its text and closes it. A test therefore sets its step, and calls RecordPreview if a preview
 * will open, before it opens the dialog. Printer list, main database, temp folder and settings are
 * shared by the program and must not leak into the next test.
 */
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportPrinters.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/tests/ReportFonts.h"
#include "exchange/reports/ui/PreviewFrm.h"
#include "exchange/reports/ui/PrintDlgs.h"

#include "core/db/schema/Database.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/UIValues.h"
#include "testing/DialogAnswerer.h"
#include "testing/PdfProbe.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using vexatest::TPdfProbe;

TEST(PrintDialogHours, roundHalfToTheEvenHour) {
    // The two half hours show the rule: 7:30 lies between 7 and 8 and goes to the even 8, while
    // 8:30 lies between 8 and 9 and goes back to 8. The last case gives 24, so a time late in the
    // day does not wrap round to 0.
    const struct {
        int Hour, Minute, Expected;
    } cases[] = {{7, 30, 8}, {8, 30, 8}, {7, 0, 7}, {7, 29, 7}, {6, 31, 7}, {18, 0, 18}, {23, 30, 24}};
    // RoundedHour takes a fraction of a day, hence the division by the 1440 minutes of a day:
    // 18:00 is 1080 / 1440 = 0.75.
    for (const auto& c : cases)
        EXPECT_EQ(RoundedHour((c.Hour * 60 + c.Minute) / 1440.0), c.Expected) << c.Hour << ":" << c.Minute;
}

// Fixture that replaces the program's printers, main database and temp folder with its own, and
// answers windows from the event loop. That is needed because the ExecutePrint functions come back
// to the test only after the dialog has been dealt with.
class PrintDialogTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        ASSERT_FALSE(RegisterReportTestFont().isEmpty());
        // Texts the dialogs look up by number. The one for 3513 is compared word for word by the
        // test without printers, so the two have to change together.
        SetLangTexts({{179, QStringLiteral("Me")},
                      {3513, QStringLiteral("No printer is installed.")},
                      {3809, QStringLiteral("Day|Work week|Week|Month|Year|Timeline")},
                      {3819, QStringLiteral("A5 organizer|Classic organizer")}});
        // Kept so that TearDown can restore the global; Dir disappears together with the fixture.
        SavedTemp = TempDir;
        TempDir = Dir.path();
        // A database object of its own, opened on the file of the base fixture and made the main
        // one. It is therefore set up after ItemDBTest::SetUp, and notes the tests insert reach
        // the dialogs through the same file.
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
        PrinterFile = Dir.filePath(QStringLiteral("device.pdf"));
        // Two printers, so that a test can switch between them. The second one carries PrinterFile
        // as its output, which lets a test prove that nothing was printed by looking for that
        // file.
        ReportPrinters().SetPrinters({TReportPrinter{QStringLiteral("Office"), QStringLiteral("lpd://office"), true, QString()},
                                      TReportPrinter{QStringLiteral("Files"), QStringLiteral("file"), false, PrinterFile}});
        // Start from a known choice; the cancel test expects to get index 0 back.
        ReportPrinters().SetPrinterIndex(0);
    }
    void TearDown() override {
        // The timers go first: their callbacks use this fixture and must not fire while the rest
        // is taken down.
        FPrintTimer.reset();
        FPreviewTimer.reset();
        ReportPrinters().ResetPrinters();
        // Unset before Program is destroyed, so that the global never points to a deleted
        // database.
        SetMainDatabase(nullptr);
        Program.reset();
        TempDir = SavedTemp;
        // Dialogs store their options in these settings, which outlive the fixture. Without the
        // reset, a choice made in one test would be the starting state of the next.
        for (auto* s : {&Settings::ToDos::PrintAll, &Settings::Passwords::PrintGroups, &Settings::Passwords::PrintEmptyFields,
                        &Settings::Contacts::PrintContacts, &Settings::Contacts::PrintGroups, &Settings::Options::ExportPrivate,
                        &Settings::Notes::PrintHeaders})
            s->Reset();
        Settings::Notes::PrintRange.Reset();
        Settings::Tasks::MonthViewWeeks.Reset();
        Settings::Tasks::FirstDay.Reset();
        ItemDBTest::TearDown();
    }
    // Answers each print dialog that opens, in its own window, with Step
    // (until the next call).
    void AnswerPrintDialogs(std::function<void(TPrintDialog&)> Step) {
        // Replaced on each call, while the timer below is created just once. A step stays in force
        // for later dialogs too, so one call can serve several ExecutePrint calls in a row.
        FPrintStep = std::move(Step);
        if (FPrintTimer) return;
        FPrintTimer = std::make_unique<QTimer>();
        QObject::connect(FPrintTimer.get(), &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<TPrintDialog*>(w); d && d->isVisible() && d != FAnsweredPrint) {
                    // Noted before the step runs: a step that clicks OK may open a further dialog
                    // whose event loop lets this timer fire again, and the same print dialog must
                    // not be answered twice.
                    FAnsweredPrint = d;
                    if (FPrintStep) FPrintStep(*d);
                    // One dialog per tick. The step may have closed or deleted windows, so the
                    // rest of the widget list is no longer used.
                    return;
                }
        });
        FPrintTimer->start(10);
    }
    // Each preview window, once its report is shown, records the text of
    // every page and is closed. While the report is prepared the window is
    // on the screen already, and events are handled between its pages.
    void RecordPreview() {
        // A second call changes nothing: the timer goes on recording until TearDown.
        if (FPreviewTimer) return;
        FPreviewTimer = std::make_unique<QTimer>();
        QObject::connect(FPreviewTimer.get(), &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* form = dynamic_cast<TPreviewForm*>(w);
                // Passes over windows without a report, still preparing, or already recorded. They
                // are looked at again on the next tick, 10 ms later.
                if (!form || !form->isVisible() || !form->Report() || form->Preparing() || form == FAnsweredPreview)
                    continue;
                // Set before saving and closing, so that a preview counts once even if events are
                // handled meanwhile.
                FAnsweredPreview = form;
                ++Previews;
                PreviewPages = form->Report()->PreparedPages().Count();
                // The same file is overwritten by each preview, so PreviewText and PreviewPages
                // describe the latest one; Previews alone adds up.
                const QString file = Dir.filePath(QStringLiteral("preview.pdf"));
                form->Report()->SaveToPdf(file);
                TPdfProbe probe;
                // Cleared before loading: if the PDF can't be read, the text stays empty instead
                // of showing the previous preview's words.
                PreviewText.clear();
                if (probe.Load(file))
                    for (int p = 0; p < probe.PageCount(); ++p) PreviewText += probe.Page(p).AllText() + u' ';
                // Closing the window lets the call that opened the preview go on.
                form->close();
                return;
            }
        });
        FPreviewTimer->start(10);
    }

    QTemporaryDir Dir;
    QString SavedTemp, PrinterFile;
    std::unique_ptr<TDatabase> Program;
    int Previews = 0, PreviewPages = 0;
    QString PreviewText;
    std::function<void(TPrintDialog&)> FPrintStep;
    std::unique_ptr<QTimer> FPrintTimer, FPreviewTimer;
    // QPointer turns null when its window is deleted. With a plain pointer, a new dialog placed at
    // the same address would be taken for the answered one and left open.
    QPointer<TPrintDialog> FAnsweredPrint;
    QPointer<TPreviewForm> FAnsweredPreview;
};

TEST_F(PrintDialogTest, cancelPutsThePreviousPrinterBackAndPreviewShowsThePrintout) {
    AnswerPrintDialogs([](TPrintDialog& Dialog) {
        EXPECT_EQ(Dialog.PrintersCB->count(), 2);
        EXPECT_EQ(Dialog.PrintersCB->currentIndex(), 0);
        EXPECT_EQ(Dialog.WhereLab->text(), QStringLiteral("lpd://office"));
        Dialog.PrintersCB->setCurrentIndex(1);
        // The handler is called directly after the index is set. The choice reaches ReportPrinters
        // at once, before OK, which is why Cancel has something to undo.
        Dialog.PrintersCBChange();
        EXPECT_EQ(ReportPrinters().PrinterIndex(), 1);
        Dialog.CancelBtn->click();
    });
    ExecutePrintToDosDialog();
    EXPECT_EQ(ReportPrinters().PrinterIndex(), 0);
    RecordPreview();
    AnswerPrintDialogs([](TPrintDialog& Dialog) { Dialog.PreviewBtn->click(); });
    ExecutePrintToDosDialog();
    EXPECT_EQ(Previews, 1);
    EXPECT_GE(PreviewPages, 1) << "an empty selection still prints a page";
    // The file belongs to the second printer: neither trying that printer in the dialog nor the
    // preview may have produced output.
    EXPECT_FALSE(QFile::exists(PrinterFile));
}

TEST_F(PrintDialogTest, printingToAFileAsksForItAndCancellingPrintsAndStoresNothing) {
    // Starts as true, the opposite of what SelectedRB stands for, so a stored choice can be told
    // from an untouched one.
    Settings::ToDos::PrintAll = true;
    const QString prn = Dir.filePath(QStringLiteral("out.prn"));
    TDialogAnswerer dialogs;
    // Answer for the file dialog that OK opens when FileCB is checked.
    dialogs.AnswerCancel();
    AnswerPrintDialogs([](TPrintDialog& Dialog) {
        auto* selected = Dialog.findChild<QRadioButton*>(QStringLiteral("SelectedRB"));
        selected->setChecked(true);
        Dialog.FileCB->setChecked(true);
        Dialog.OKBtn->click();
    });
    ExecutePrintToDosDialog();
    // Fatal, because the next lines read Calls[0].
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::SaveFile);
    EXPECT_EQ(dialogs.Calls[0].File.DefaultExt, QStringLiteral("prn"));
    EXPECT_FALSE(QFile::exists(prn));
    EXPECT_TRUE(Settings::ToDos::PrintAll.Get()) << "nothing stored";
    // The step from above is still set, so the second run makes the same choices and differs only
    // in the file name it gets.
    dialogs.AnswerFile(prn);
    ExecutePrintToDosDialog();
    EXPECT_EQ(dialogs.Calls.size(), 2);
    TPdfProbe probe;
    // The file has the extension prn, yet its content is a PDF, so the probe can read it.
    ASSERT_TRUE(probe.Load(prn)) << probe.Error().toStdString();
    EXPECT_EQ(probe.PageCount(), 1);
    EXPECT_FALSE(Settings::ToDos::PrintAll.Get());
    // The next dialog knows the file is still the printer's output.
    AnswerPrintDialogs([](TPrintDialog& Dialog) {
        EXPECT_TRUE(Dialog.FileCB->isChecked());
        Dialog.PreviewBtn->click();
    });
    RecordPreview();
    ExecutePrintToDosDialog();
    EXPECT_EQ(dialogs.Calls.size(), 2) << "Preview asks for no file";
}

TEST_F(PrintDialogTest, rememberedOptionsReopenAsStored) {
    RecordPreview();
    AnswerPrintDialogs([](TPrintDialog& Dialog) {
        Dialog.findChild<QCheckBox*>(QStringLiteral("GroupsCB"))->setChecked(false);
        // The check box is the reverse of its setting: HideEmptyFieldCB off is stored as
        // PrintEmptyFields true. Preview stores the options too, not just OK.
        Dialog.findChild<QCheckBox*>(QStringLiteral("HideEmptyFieldCB"))->setChecked(false);
        Dialog.PreviewBtn->click();
    });
    ExecutePrintPasswordsDialog();
    EXPECT_FALSE(Settings::Passwords::PrintGroups.Get());
    EXPECT_TRUE(Settings::Passwords::PrintEmptyFields.Get());
    bool checked = false;
    AnswerPrintDialogs([&](TPrintDialog& Dialog) {
        // Proves that the second step ran; otherwise its expectations could be skipped unnoticed.
        checked = true;
        EXPECT_FALSE(Dialog.findChild<QCheckBox*>(QStringLiteral("GroupsCB"))->isChecked());
        EXPECT_FALSE(Dialog.findChild<QCheckBox*>(QStringLiteral("HideEmptyFieldCB"))->isChecked());
        // A real change before Cancel: GroupsCB goes from off to on, and the setting must still be
        // false afterwards.
        Dialog.findChild<QCheckBox*>(QStringLiteral("GroupsCB"))->setChecked(true);
        Dialog.CancelBtn->click();
    });
    ExecutePrintPasswordsDialog();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(Settings::Passwords::PrintGroups.Get()) << "Cancel stores nothing";
}

TEST_F(PrintDialogTest, contactsWithoutContactsAndGroupsCannotPrintAndTheirFieldsAreRemembered) {
    RecordPreview();
    AnswerPrintDialogs([](TPrintDialog& Dialog) {
        // The cast holds because this step is used with ExecutePrintContactsDialog alone.
        auto& contacts = static_cast<TPrintContactsDialog&>(Dialog);
        EXPECT_TRUE(contacts.OKBtn->isEnabled());
        contacts.ContactsCB->setChecked(false);
        EXPECT_TRUE(contacts.OKBtn->isEnabled());
        // One of the two boxes is enough to print. With both off, OK and Preview are disabled, and
        // ticking either again brings them back.
        contacts.GroupsCB->setChecked(false);
        EXPECT_FALSE(contacts.OKBtn->isEnabled());
        EXPECT_FALSE(contacts.PreviewBtn->isEnabled());
        contacts.GroupsCB->setChecked(true);
        EXPECT_TRUE(contacts.PreviewBtn->isEnabled());
        contacts.PreviewBtn->click();
    });
    ExecutePrintContactsDialog();
    EXPECT_EQ(Previews, 1);
    EXPECT_FALSE(Settings::Contacts::PrintContacts.Get());
    // The visible contact columns were written for the user.
    const QStringList stored = ReadContPrintFields(*Program).split(u',', Qt::SkipEmptyParts);
    EXPECT_FALSE(stored.isEmpty());
    // The stored value is a comma-separated list of field ids, so each part has to be a whole
    // number.
    for (const QString& id : stored) {
        bool ok = false;
        id.toInt(&ok);
        EXPECT_TRUE(ok) << id.toStdString();
    }
}

TEST_F(PrintDialogTest, contPrintFieldsIsWrittenAndReadBackPerUser) {
    EXPECT_EQ(ReadContPrintFields(*Program), QString());
    WriteContPrintFields(*Program, QStringLiteral("1,2,21"));
    EXPECT_EQ(ReadContPrintFields(*Program), QStringLiteral("1,2,21"));
    // Entries that are no known field change nothing but themselves.
    WriteContPrintFields(*Program, QStringLiteral("1,abc,21"));
    RecordPreview();
    AnswerPrintDialogs([](TPrintDialog& Dialog) { Dialog.PreviewBtn->click(); });
    ExecutePrintContactsDialog();
    // The dialog writes the list back from the fields it knows: "1,abc,21" loses its middle entry
    // and keeps the order of the others.
    EXPECT_EQ(ReadContPrintFields(*Program), QStringLiteral("1,21"));
}

TEST_F(PrintDialogTest, withoutAPrinterOkSaysSoAndPreviewStillWorks) {
    ReportPrinters().SetPrinters({});
    // Takes the message box that OK brings up and records its text.
    TPromptAnswerer answers;
    AnswerPrintDialogs([](TPrintDialog& Dialog) { Dialog.OKBtn->click(); });
    ExecutePrintNotesDialog();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().front().Text, QStringLiteral("No printer is installed."));
    RecordPreview();
    AnswerPrintDialogs([](TPrintDialog& Dialog) { Dialog.PreviewBtn->click(); });
    ExecutePrintNotesDialog();
    EXPECT_EQ(Previews, 1);
}

TEST_F(PrintDialogTest, privateNotesPrintOnlyWhileExportPrivateIsOn) {
    InsertNote(QStringLiteral("Public plan"));
    InsertNote(QStringLiteral("Secret plan"), 0, 0);
    Settings::Notes::PrintRange = 0;
    Settings::Notes::PrintHeaders = true;
    RecordPreview();
    // Set once for both passes of the loop; each pass opens a new dialog and a new preview.
    AnswerPrintDialogs([](TPrintDialog& Dialog) { Dialog.PreviewBtn->click(); });
    for (bool exportPrivate : {true, false}) {
        Settings::Options::ExportPrivate = exportPrivate;
        ExecutePrintNotesDialog();
        EXPECT_TRUE(PreviewText.contains(QStringLiteral("Public plan"))) << PreviewText.toStdString();
        // The expectation is the setting itself: the second note shows in the first pass and is
        // gone in the second, while the first note shows in both.
        EXPECT_EQ(PreviewText.contains(QStringLiteral("Secret plan")), exportPrivate) << PreviewText.toStdString();
    }
}

TEST_F(PrintDialogTest, calendarDatesFollowTheStyleUntilTheUserChangesThem) {
    Settings::Tasks::FirstDay = 0;
    Settings::Tasks::MonthViewWeeks = 6;
    const double may1 = TDateTime::FromQDate(QDate(2024, 5, 1)).Value(), may31 = TDateTime::FromQDate(QDate(2024, 5, 31)).Value();
    // Built directly and never executed, so the test can read its fields without the timers. The 2
    // selects the month style.
    TPrintTasksDialog dialog(nullptr, 2, may1, may31);
    EXPECT_TRUE(dialog.MonthlyRB->isChecked());
    EXPECT_EQ(dialog.FromDateDTP->date(), QDate(2024, 5, 1));
    EXPECT_EQ(dialog.ToDateDTP->date(), QDate(2024, 5, 31));
    // The panel is off for the month style and on for the weekly one.
    EXPECT_FALSE(dialog.Panel1->isEnabled());
    // The default hours show 07:00 and 18:00 and print hours 7 to 17.
    EXPECT_EQ(dialog.TimeFromDTP->time(), QTime(7, 0));
    EXPECT_EQ(dialog.TimeToDTP->time(), QTime(18, 0));
    EXPECT_EQ(dialog.FirstHour(), 7);
    // The last hour is the one before the end time: printing until 18:00 ends with the hour that
    // starts at 17:00.
    EXPECT_EQ(dialog.LastHour(), 17);
    dialog.WeeklyRB->setChecked(true);
    EXPECT_TRUE(dialog.Panel1->isEnabled());
    // The month's dates widen to whole weeks from Monday to Sunday: 1 May 2024 is a Wednesday, 31
    // May a Friday, which gives 29 April to 2 June.
    EXPECT_EQ(dialog.FromDateDTP->date(), QDate(2024, 4, 29));
    EXPECT_EQ(dialog.ToDateDTP->date(), QDate(2024, 6, 2));
    dialog.FromDateDTP->setDate(QDate(2024, 5, 6));
    EXPECT_TRUE(dialog.FUserChangedFrom);
    // Each date limits the other: the start is the earliest end allowed, and further down the end
    // becomes the latest start.
    EXPECT_EQ(dialog.ToDateDTP->minimumDate(), QDate(2024, 5, 6));
    dialog.DailyRB->setChecked(true);
    EXPECT_EQ(dialog.FromDateDTP->date(), QDate(2024, 5, 6)) << "the user's start stays";
    EXPECT_EQ(dialog.ToDateDTP->date(), QDate(2024, 5, 6)) << "the end is still proposed, not before the start";
    // A date below the minimum is not accepted by the picker, so the end remains 6 May.
    dialog.ToDateDTP->setDate(QDate(2024, 5, 1));
    EXPECT_EQ(dialog.ToDateDTP->date(), QDate(2024, 5, 6)) << "no end before the start";
    dialog.ToDateDTP->setDate(QDate(2024, 5, 20));
    EXPECT_EQ(dialog.FromDateDTP->maximumDate(), QDate(2024, 5, 20));
    // With four-week months the month style prints whole weeks.
    Settings::Tasks::MonthViewWeeks = 4;
    TPrintTasksDialog weeks(nullptr, 2, may1, may31);
    EXPECT_EQ(weeks.FromDateDTP->date(), QDate(2024, 4, 29));
    // The end is counted from 1 May itself, not from the Monday before it: 55 days later is 25
    // June.
    EXPECT_EQ(weeks.ToDateDTP->date(), QDate(2024, 5, 1).addDays(56 - 1));
    weeks.TimeFromDTP->setTime(QTime(7, 30));
    weeks.TimeToDTP->setTime(QTime(8, 30));
    // Both times round to 8, as half hours go to the even hour. The last hour is one less, 7, and
    // so lies below the first.
    EXPECT_EQ(weeks.FirstHour(), 8);
    EXPECT_EQ(weeks.LastHour(), 7);
}

TEST_F(PrintDialogTest, calendarPickersShowTheProgramsDateAndTimeFormats) {
    UIValues::Formats::UseSystem = false;
    const double may1 = TDateTime::FromQDate(QDate(2024, 5, 1)).Value();
    TPrintTasksDialog dialog(nullptr, 0, may1, may1);
    // Formats that are wrong on purpose, so that the check passes only if FormShow sets them
    // again.
    dialog.FromDateDTP->setDisplayFormat(QStringLiteral("yyyy"));
    dialog.TimeFromDTP->setDisplayFormat(QStringLiteral("h"));
    dialog.FormShow();
    const QString date = PictureToQtFormat(FormatSettings()->ShortDateFormat);
    const QString time = PictureToQtFormat(FormatSettings()->ShortTimeFormat);
    ASSERT_FALSE(date.isEmpty());
    for (QDateEdit* edit : {dialog.FromDateDTP, dialog.ToDateDTP}) EXPECT_EQ(edit->displayFormat(), date);
    for (QTimeEdit* edit : {dialog.TimeFromDTP, dialog.TimeToDTP}) EXPECT_EQ(edit->displayFormat(), time);
    UIValues::Formats::UseSystem.Reset();
}

} // namespace
