// The general, modules, Today, calendar, passwords and security pages of
// the options dialog over a program database: format previews with a fixed
// clock and locale, the trash warning, the module order, working hours,
// the reminder and calendar lists and the module locks.

#include "admin/options/GeneralPages.h"
#include "admin/options/OptionsDlg.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DateTime.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/Colors.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/setup/MailFoldersDlg.h"
#include "modules/frames/RemBeforeDlg.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/pickers/SelectCategories.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/ShellServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemDelegate>
#include <QGroupBox>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The patterns are fixed and just the designators vary. Two empty strings make a locale without
// its own AM and PM texts, the case in which a preview falls back to "AM" and "PM".
TLocaleFormats GPTLocale(const QString& AM, const QString& PM) {
    TLocaleFormats formats;
    formats.ShortDate = QStringLiteral("dd/MM/yyyy");
    formats.LongDate = QStringLiteral("dddd, d MMMM yyyy");
    formats.Time = QStringLiteral("HH:mm");
    formats.AMText = AM;
    formats.PMText = PM;
    return formats;
}

// Each test starts from reset settings and an open program database. A test first sets the
// settings it needs, then calls Show, which builds and fills the dialog, and then reaches controls
// by name through C. What SetUp installs is process-wide state, so TearDown has to put it back for
// the next test.
class GeneralPagesTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        ResetSettingsForTesting();
        // All modules are switched on and put in the default order, so the tests can rely on
        // several rows in the module lists and on the trash being among them.
        for (int m = 0; m < ModuleCount; ++m) ModuleEnabled[m] = true;
        DecodeModulesOrder(QString::fromLatin1(DefaultModulesOrder));
        OptionsPageHooks() = TOptionsPageHooks();
        LockDataPasswordCommand() = nullptr;
        // Empty designators are the default here; a test that needs others installs its own
        // source.
        SetLocaleFormatsSource([] { return GPTLocale({}, {}); });
        // The program's formats of the C locale, whatever the machine's.
        SavedFormats = *FormatSettings();
        // Month names in the expected texts are English, such as "14 Dec 2026", which would not
        // hold under another machine locale.
        SetFormatSettings(TFormatSettings::FromLocale(QLocale::c()));
        // The tests compare against these texts: 1437 is the last entry of the reminder list and
        // 1561 is the trash warning.
        SetLangTexts({{126, QStringLiteral("Trash")},
                      {899, QStringLiteral("(none)")},
                      {1437, QStringLiteral("Other...")},
                      {1561, QStringLiteral("The trash is off.")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        // A plain pointer is registered and Program keeps the ownership, so the pointer has to be
        // cleared before Program is reset.
        SetMainDatabase(Program.get());
    }
    // The order matters: the dialog goes first, then the global pointer to the database, then the
    // database itself. That way neither the dialog nor the global pointer outlives the object it
    // refers to.
    void TearDown() override {
        Dialog.reset();
        SetMainDatabase(nullptr);
        Program.reset();
        LockDataPasswordCommand() = nullptr;
        SetSelectCategoriesHook(nullptr);
        SetLocaleFormatsSource(nullptr);
        SetFormatSettings(SavedFormats);
        // Tests that fix the clock leave it fixed, so the release happens here for all of them.
        TDateTime::ReleaseClockForTesting();
        ClearLangTexts();
        ResetSettingsForTesting();
        SchemaTest::TearDown();
    }
    // A second call builds a new dialog and destroys the one before, so control pointers taken
    // earlier are no longer valid. The controls are filled in FormShow, so settings and hooks must
    // be in place before this call.
    TGeneralPages& Show() {
        Dialog = std::make_unique<TOptionsDialog>();
        Dialog->FormShow();
        TGeneralPages* pages = GeneralPagesOf(*Dialog);
        EXPECT_NE(pages, nullptr);
        return *pages;
    }
    // Looks the control up in the current dialog, so Show must have run. The dialog owns the
    // result.
    template <class T> T* C(const char* Name) { return Dialog->Control<T>(QString::fromLatin1(Name)); }

    // Declared before Dialog, so that it is destroyed after it even without the explicit resets in
    // TearDown.
    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TOptionsDialog> Dialog;
    // Holds the process-wide formats from SetUp until TearDown restores them.
    TFormatSettings SavedFormats;
};

// The table calls the formatter directly; the second half checks that the page passes its edit
// text and the current date to the same preview.
TEST_F(GeneralPagesTest, datePreviewsTakeThePatternsSeparatorAndAFourDigitYear) {
    const TDateTime day = TDateTime::EncodeDate(2026, 12, 14);
    struct TCase {
        const char* Pattern;
        const char* Expected;
    };
    // A two-digit year in the pattern still shows four digits: "M/d/yy" gives 12/14/2026, with the
    // slashes kept and the month and day in the pattern's order.
    const TCase cases[] = {{"dd.MM.yy", "14.12.2026"}, {"yyyy-MM-dd", "2026-12-14"}, {"M/d/yy", "12/14/2026"},
                           {"d.M.yyyy", "14.12.2026"}, {"dd MMM yy", "14 Dec 2026"}};
    for (const TCase& c : cases)
        EXPECT_EQ(FormatDatePreview(QString::fromLatin1(c.Pattern), day), QString::fromLatin1(c.Expected)) << c.Pattern;
    // The page shows today by the fixed clock.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 12, 14, 9, 30));
    // With the system formats in use the date controls are disabled, so the setting goes off
    // before the page is shown.
    Settings::Formats::UseSystem = false;
    Show();
    // Sets the text of the editable combo without picking a list entry, so the preview has to
    // follow typed text too.
    C<QComboBox>("DateFormatCB")->setEditText(QStringLiteral("dd.MM.yy"));
    EXPECT_EQ(C<QLineEdit>("DatePreviewEd")->text(), QStringLiteral("14.12.2026"));
    EXPECT_TRUE(C<QLineEdit>("DatePreviewEd")->isEnabled());
}

TEST_F(GeneralPagesTest, timePreviewsUseTheLocalesDesignatorsOrAMAndPMWhenItHasNone) {
    // Both times read 9:05 on a twelve-hour clock, so the designator alone tells them apart.
    // "HH:mm" shows 21:05 without one, and "hh" pads the evening to 09:05.
    const TDateTime morning = TDateTime::EncodeTime(9, 5, 0, 0);
    const TDateTime evening = TDateTime::EncodeTime(21, 5, 0, 0);
    struct TCase {
        QString AM, PM;
        const char* Pattern;
        TDateTime Time;
        const char* Expected;
    };
    const TCase cases[] = {
        {"", "", "h:mm tt", morning, "9:05 AM"},     {"", "", "h:mm tt", evening, "9:05 PM"},
        {"", "", "HH:mm", evening, "21:05"},         {"vorm.", "nachm.", "h:mm tt", morning, "9:05 vorm."},
        {"vorm.", "nachm.", "hh:mm tt", evening, "09:05 nachm."},
    };
    for (const TCase& c : cases) {
        // The case is captured by value, because the source stays installed after this pass of the
        // loop has ended.
        SetLocaleFormatsSource([c] { return GPTLocale(c.AM, c.PM); });
        EXPECT_EQ(FormatTimePreview(QString::fromLatin1(c.Pattern), c.Time), QString::fromLatin1(c.Expected))
            << c.Pattern << " " << c.AM.toStdString();
    }
    // Letters the formatter does not know: whatever it gives, never a crash.
    for (const char* odd : {"qq:zz", "h:mm ttt", "'", "", "%%"})
        (void)FormatTimePreview(QString::fromLatin1(odd), evening);
    // The last case left "vorm." and "nachm." installed. The page check below expects "PM", so the
    // empty designators have to come back before the page is shown.
    SetLocaleFormatsSource([] { return GPTLocale({}, {}); });
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 12, 14, 21, 5));
    Show();
    C<QComboBox>("TimeFormatCB")->setEditText(QStringLiteral("h:mm tt"));
    EXPECT_EQ(C<QLineEdit>("TimePreviewEd")->text(), QStringLiteral("9:05 PM"));
}

TEST_F(GeneralPagesTest, theSystemFormatsBoxAndTheStartModuleButtonsEnableTheirControls) {
    Settings::Formats::UseSystem = true;
    // With -1 no start module is chosen, so its list stays disabled until the radio button is
    // clicked.
    Settings::Options::StartModule = -1;
    TGeneralPages& pages = Show();
    for (const char* name : {"DateFormatCB", "DatePreviewEd", "TimeFormatCB", "TimePreviewEd"})
        EXPECT_FALSE(C<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(C<QComboBox>("StartModuleCB")->isEnabled());
    // The box starts checked from the setting, so this click clears it and frees the four format
    // controls.
    C<QCheckBox>("SysFormatsCB")->click();
    for (const char* name : {"DateFormatCB", "DatePreviewEd", "TimeFormatCB", "TimePreviewEd"})
        EXPECT_TRUE(C<QWidget>(name)->isEnabled()) << name;
    C<QRadioButton>("StartModuleRB")->click();
    EXPECT_TRUE(C<QComboBox>("StartModuleCB")->isEnabled());
    // setChecked does not emit clicked, so the handler is called by hand on the next line. The
    // later click() goes through the signal and turns the box on again.
    C<QCheckBox>("PassClearCBCB")->setChecked(false);
    pages.PassClearCBCBClick();
    EXPECT_FALSE(C<QSpinBox>("PassClearCBUD")->isEnabled());
    C<QCheckBox>("PassClearCBCB")->click();
    EXPECT_TRUE(C<QSpinBox>("PassClearCBUD")->isEnabled());
    EXPECT_TRUE(Dialog->ApplyBtn->isEnabled());
}

TEST_F(GeneralPagesTest, uncheckingTheTrashWarnsUntilTheUserTicksTheDialogsBox) {
    // True means the warning is still due; ticking the box in the prompt clears it.
    Settings::Trash::InvMessage = true;
    Show();
    auto* list = C<QListWidget>("ModulesCBL");
    QListWidgetItem* trash = nullptr;
    // Rows follow the module order, so the trash is found by its module number in the item data
    // and not by its position.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == 7) trash = list->item(i);
    ASSERT_NE(trash, nullptr);
    TPromptAnswerer answers;
    // The second argument ticks the prompt's own box, which is what turns InvMessage off below.
    answers.AnswerButton(IDOK, true);
    list->setCurrentItem(trash);
    EXPECT_TRUE(answers.Calls().isEmpty()); // still checked: nothing to say
    trash->setCheckState(Qt::Unchecked);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("The trash is off."));
    EXPECT_FALSE(Settings::Trash::InvMessage);
    // The mark goes back on first so that the next line is a real change. The number of prompts
    // stays at one because InvMessage is now false.
    trash->setCheckState(Qt::Checked);
    trash->setCheckState(Qt::Unchecked);
    EXPECT_EQ(answers.Calls().size(), 1);
}

TEST_F(GeneralPagesTest, modulesMoveWithTheirCheckMarksAndTheEndsCannotMoveFurther) {
    TGeneralPages& pages = Show();
    auto* list = C<QListWidget>("ModulesCBL");
    auto* up = C<QPushButton>("MoveUpBtn");
    auto* down = C<QPushButton>("MoveDownBtn");
    const int last = list->count() - 1;
    list->setCurrentRow(0);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    list->setCurrentRow(last);
    EXPECT_TRUE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
    // The button is disabled on the last row and click() would do nothing, so the handler is
    // called directly to show that it too leaves the last row in place.
    pages.MoveDownBtnClick();
    EXPECT_EQ(list->currentRow(), last);

    // The module number is taken before the move, since a row names a position and not a module.
    const int second = list->item(1)->data(Qt::UserRole).toInt();
    // An unchecked item among checked ones shows whether the mark travels with the module.
    list->item(1)->setCheckState(Qt::Unchecked);
    list->setCurrentRow(1);
    // Row 1 becomes row 0 and stays selected, which is why the up button goes off and the down
    // button can bring the same module back.
    up->click();
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toInt(), second);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(up->isEnabled());
    down->click();
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toInt(), second);
    // OK stores the list order as the module order.
    list->item(1)->setCheckState(Qt::Checked);
    // The module goes from row 1 to row 2, so after OK it is found at ModuleOrder[2]; both count
    // from zero.
    list->setCurrentRow(1);
    down->click();
    EXPECT_TRUE(Dialog->OKBtnClick());
    EXPECT_EQ(int(ModuleOrder[2]), second);
}

// The edit changed last wins and pulls the other along. From 9:00 to 17:00, a start of 18:00 moves
// the end to 18:00, and an end of 8:00 then moves the start to 8:00. An end of 16:00 is after the
// start and moves nothing.
TEST_F(GeneralPagesTest, workingHoursKeepTheStartNotAfterTheEnd) {
    Show();
    auto* start = C<QTimeEdit>("WorkStartDTP");
    auto* end = C<QTimeEdit>("WorkEndDTP");
    end->setTime(QTime(17, 0));
    start->setTime(QTime(9, 0));
    start->setTime(QTime(18, 0));
    EXPECT_EQ(end->time(), QTime(18, 0));
    end->setTime(QTime(8, 0));
    EXPECT_EQ(start->time(), QTime(8, 0));
    end->setTime(QTime(16, 0));
    EXPECT_EQ(start->time(), QTime(8, 0));
}

TEST_F(GeneralPagesTest, anOtherLeadTimeSelectsTheListedItemOrAddsExactlyOneBeforeOther) {
    TGeneralPages& pages = Show();
    auto* combo = C<QComboBox>("TasksDefReminderCB");
    // Taken before any choice, so the growth over all three cases can be checked at the end.
    const int count = combo->count();
    ASSERT_GT(count, 2);
    struct TCase {
        int Minutes;
        bool Listed;
    };
    // 15 minutes is in the list from the start. 17 is not and gets added, and the second 17 must
    // find that entry, so three choices add one item in all.
    for (const TCase c : {TCase{15, true}, TCase{17, false}, TCase{17, true}}) {
        // The responder has to be set up before the handler runs, because the handler does not
        // return until the modal dialog is closed. The returned flag tells whether the dialog
        // appeared.
        auto done = vexauitest::Once<TRemBeforeDialog>([c](TRemBeforeDialog* D) {
            D->BeforeEd->setValue(c.Minutes);
            // Unit 0 is minutes, as the seconds checked below show.
            D->UnitCB->setCurrentIndex(0);
            D->OKBtn->click();
        });
        // Picking the last entry from code does not emit activated, which Qt keeps for a choice by
        // the user, so the handler is called directly.
        combo->setCurrentIndex(combo->count() - 1);
        pages.TasksDefReminderCBClick();
        EXPECT_TRUE(*done);
        // The text is made from a fraction of a day, hence the division by 1440, while the item
        // data is in seconds: 17 minutes give 1020.
        EXPECT_EQ(combo->currentText(), DurationToText(c.Minutes / 1440.0, false)) << c.Minutes;
        EXPECT_EQ(combo->currentData().toLongLong(), c.Minutes * 60) << c.Minutes;
        EXPECT_EQ(combo->itemText(combo->count() - 1), QStringLiteral("Other...")) << c.Minutes;
    }
    EXPECT_EQ(combo->count(), count + 1);
    // Cancel picks none.
    auto cancelled = vexauitest::Once<TRemBeforeDialog>([](TRemBeforeDialog* D) { D->CancelBtn->click(); });
    combo->setCurrentIndex(combo->count() - 1);
    pages.TasksDefReminderCBClick();
    EXPECT_TRUE(*cancelled);
    // "Other..." is no value in itself, so a cancelled choice falls back to the first entry.
    EXPECT_EQ(combo->currentIndex(), 0);
    // The drop-down is as wide as the widest text, at most twice the list.
    for (int width : {10, 40, 400}) {
        combo->resize(width, combo->height());
        const QFontMetrics metrics(combo->font());
        int expected = width;
        // A text widens the drop-down when it needs more than the current width less 15, and then
        // sets it to its own width plus 25. For a text of 30 and a list of 40, 45 exceeds 40 and
        // gives 55, below the cap of 80. With a list of 10 the same 55 is cut to 20.
        for (int i = 0; i < combo->count(); ++i)
            if (metrics.horizontalAdvance(combo->itemText(i)) + 15 > expected)
                expected = metrics.horizontalAdvance(combo->itemText(i)) + 25;
        pages.TasksDefReminderCBDropDown();
        EXPECT_EQ(combo->view()->minimumWidth(), std::min(expected, 2 * width)) << width;
    }
}

TEST_F(GeneralPagesTest, theReminderListFramesTheSelectedItemInTheActiveCaptionColour) {
    Show();
    auto* combo = C<QComboBox>("TasksDefReminderCB");
    // The delegate is painted straight into an image, so no drop-down has to be opened.
    QAbstractItemDelegate* delegate = combo->itemDelegate();
    ASSERT_NE(delegate, nullptr);
    struct TCase {
        bool Selected;
        QColor Corner; // the frame, or the plain background
        QColor Inside;
    };
    // Base and highlight get distinct colours so that a pixel tells which of them was painted. The
    // frame colour does not come from this palette but from the active caption.
    QPalette pal = combo->palette();
    pal.setColor(QPalette::Base, QColor(0x10, 0x20, 0x30));
    pal.setColor(QPalette::Highlight, QColor(0x40, 0x50, 0x60));
    const TCase cases[] = {{true, ToQColor(clActiveCaption), QColor(0x40, 0x50, 0x60)},
                           {false, QColor(0x10, 0x20, 0x30), QColor(0x10, 0x20, 0x30)}};
    for (const TCase& c : cases) {
        QImage image(80, 60, QImage::Format_RGB32);
        // Black is neither of the two backgrounds, so an area left unpainted fails the check.
        image.fill(Qt::black);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 80, 60);
        option.palette = pal;
        option.font = combo->font();
        option.state = QStyle::State_Enabled | (c.Selected ? QStyle::State_Selected : QStyle::State_None);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter painter(&image);
            delegate->paint(&painter, option, combo->model()->index(1, 0));
        }
        EXPECT_EQ(QColor(image.pixel(0, 0)), c.Corner) << c.Selected;
        // The last pixel of the 80 by 60 rectangle: the frame lies inside the item on the right
        // and bottom edges as well.
        EXPECT_EQ(QColor(image.pixel(79, 59)), c.Corner) << c.Selected;
        // Far above the centred text: the background.
        EXPECT_EQ(QColor(image.pixel(40, 2)), c.Inside) << c.Selected;
    }
}

TEST_F(GeneralPagesTest, anAccountHeadingGivesWayToTheFirstItemAfterItInEveryCalendarAndListChoice) {
    Show();
    // The sync page's list is filled when a profile is shown.
    FillCalendarCombo(Dialog->FCalendars.get(), C<QComboBox>("CalendarsCB"), 0, false);
    for (const char* name : {"TasksDefCalendarCB", "ToDosDefListCB", "CalendarsCB"}) {
        auto* combo = C<QComboBox>(name);
        ASSERT_NE(combo, nullptr) << name;
        int heading = -1;
        // An account heading carries 0 as item data, and the search stops at the first one.
        for (int i = 0; i < combo->count() && heading < 0; ++i)
            if (combo->itemData(i).toLongLong() == 0) heading = i;
        ASSERT_GE(heading, 0) << name;
        // The heading needs an item after it, or there is nothing to move on to.
        ASSERT_LT(heading + 1, combo->count()) << name;
        // Setting the index is enough here: the selection has already moved past the heading when
        // the call returns.
        combo->setCurrentIndex(heading);
        EXPECT_EQ(combo->currentIndex(), heading + 1) << name;
        EXPECT_NE(combo->currentData().toLongLong(), 0) << name;
    }
}

TEST_F(GeneralPagesTest, theFoldersButtonOpensTheMailFoldersDialogOfTheOpenDatabase) {
    Show();
    // Set up before the click, which returns after the modal dialog has closed.
    auto seen = vexauitest::Once<TMailFoldersDialog>([](TMailFoldersDialog* D) { D->reject(); });
    C<QPushButton>("FoldersBtn")->click();
    EXPECT_TRUE(*seen);
    // Cancelled: nothing changed.
    EXPECT_FALSE(Dialog->ApplyBtn->isEnabled());
}

TEST_F(GeneralPagesTest, todayPanesEnableTheirGroupsAndTheCategoryChoiceIsStored) {
    TGeneralPages& pages = Show();
    struct TCase {
        const char* Box;
        const char* Group;
        const char* Button;
    };
    // The boxes are checked under the reset settings, so the first click turns a pane off and the
    // second turns it on again.
    for (const TCase c : {TCase{"TodayTaskCB", "TodayTaskGB", "CategoriesBtn"},
                          TCase{"ToDayToDoCB", "TodayToDoGB", "ToDosCategoriesBtn"},
                          TCase{"ToDayMailCB", "TodayMailGB", "FoldersBtn"}}) {
        C<QCheckBox>(c.Box)->click();
        EXPECT_FALSE(C<QCheckBox>(c.Box)->isChecked()) << c.Box;
        EXPECT_FALSE(C<QGroupBox>(c.Group)->isEnabled()) << c.Box;
        EXPECT_FALSE(C<QPushButton>(c.Button)->isEnabled()) << c.Box;
        C<QCheckBox>(c.Box)->click();
        EXPECT_TRUE(C<QGroupBox>(c.Group)->isEnabled()) << c.Box;
        // A child that was disabled by itself stays disabled when its group comes back, so the
        // children are checked one by one. Direct children are enough; the inner parts of compound
        // widgets are left out.
        for (QWidget* child : C<QGroupBox>(c.Group)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(child->isEnabled()) << c.Box;
    }
    // Takes the place of the category picker: it fills in the choice and returns true as if it had
    // been accepted.
    SetSelectCategoriesHook([](TDB&, QStringList& Categories) {
        Categories = {QStringLiteral("3"), QStringLiteral("0")};
        return true;
    });
    C<QPushButton>("CategoriesBtn")->click();
    // Until OK the choice is held in the dialog. OK then writes it to the database joined by
    // commas in the chosen order, "3,0".
    EXPECT_EQ(Dialog->FTodayTasksShowCategories, (QStringList{"3", "0"}));
    EXPECT_TRUE(Dialog->OKBtnClick());
    EXPECT_EQ(ReadParam2(*Program, QStringLiteral("TodayTasksShowCatego"), 0), QStringLiteral("3,0"));
    (void)pages;
}

TEST_F(GeneralPagesTest, lockingAModuleWithoutADataPasswordRunsThePasswordCommandAndUndoesTheTick) {
    // Counts the runs of the command over the whole test; each check below gives the running
    // total.
    int commands = 0;
    LockDataPasswordCommand() = [&] { ++commands; }; // the user cancels
    Show();
    for (const char* name : {"LockMinModulesCBL", "LockModulesCBL"}) {
        auto* list = C<QListWidget>(name);
        ASSERT_GT(list->count(), 2);
        // The tick runs the command, finds no password afterwards and is taken back. One run per
        // list, two in all, also shows that taking it back does not run the command again.
        list->item(0)->setCheckState(Qt::Checked);
        for (int i = 0; i < list->count(); ++i) EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked) << name;
    }
    EXPECT_EQ(commands, 2);
    C<QCheckBox>("LockPrivateCB")->click();
    EXPECT_FALSE(C<QCheckBox>("LockPrivateCB")->isChecked());
    EXPECT_EQ(commands, 3);
    // The user sets a data password in the command: the tick stays.
    LockDataPasswordCommand() = [&] {
        ++commands;
        Program->SetPassword(QByteArrayLiteral("secret"), craRijndael_128);
    };
    C<QListWidget>("LockMinModulesCBL")->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(commands, 4);
    EXPECT_EQ(C<QListWidget>("LockMinModulesCBL")->item(2)->checkState(), Qt::Checked);
    // The password from the previous tick is found, so the command does not run and the total
    // stays at four.
    C<QListWidget>("LockMinModulesCBL")->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(commands, 4); // a password exists now
    Program->SetPassword(QByteArray(), craRijndael_128);
    // Without a database there is nothing to protect: the tick stays.
    SetMainDatabase(nullptr);
    // A new dialog is built now that no main database is registered; Program itself is still open
    // and is released in TearDown.
    Show();
    C<QListWidget>("LockModulesCBL")->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(C<QListWidget>("LockModulesCBL")->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(commands, 4);
}

} // namespace
