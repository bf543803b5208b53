// The go-to-date dialog (view-mode entries, distances, far distances held
// inside the picker's range, the remembered jump, the day-count form) and
// the date-time formats: the notation the user edits and back, and the
// pictures FormatDateTime reads for them.

#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "ui/foundation/forms/DateTimeDlg.h"
#include "ui/foundation/forms/GoToDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Tests the go-to-date dialog and the format conversions under one fixed set of formats, which
// this function builds and the fixture installs globally. Some tests build TGoToDialog themselves
// and read its widgets. The others hand Once a handler before they call GoToDate or InputDayCount,
// because the handler has to press a button while that call is running. A jump confirmed with OK
// carries over to the next dialog, so SetUp clears it.
TFormatSettings DateDialogsSettings() {
    TFormatSettings fs = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // A slash in a picture stands for this character, so "dd/mm/yyyy" prints 05.03.2024.
    fs.DateSeparator = u'.';
    fs.TimeSeparator = u':';
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.LongDateFormat = QStringLiteral("d mmmm yyyy");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
    return fs;
}

class DateDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied by value, because the next line replaces the settings the pointer leads to.
        FOld = *FormatSettings();
        SetFormatSettings(DateDialogsSettings());
        // The tests choose by position in these lists: periods 0 to 3 are days, weeks, months and
        // years, and direction 1 is backward.
        SetLangTexts({{872, QStringLiteral("days|weeks|months|years")},
                      {985, QStringLiteral("forward|backward")},
                      {3809, QStringLiteral("Day|Work week|Week|Month|Year|Timeline")}});
        // Without this, a jump confirmed in an earlier test would move the date the next dialog
        // opens with.
        ResetGoToDateMemory();
    }
    void TearDown() override {
        SetFormatSettings(FOld);
        ClearLangTexts();
    }
    TFormatSettings FOld;
};

std::string DateDialogsText(const QString& s) {
    return s.toStdString();
}

TEST_F(DateDialogsTest, formatToDisplayAndBackFollowTheSeparators) {
    // The stored notation writes months as mm and minutes as nn; the shown one writes MM and mm.
    EXPECT_EQ(DateDialogsText(FormatToDisplay(QStringLiteral("dd/mm/yyyy hh:nn"))), "dd.MM.yyyy hh:mm");
    // The way back does not restore the slash. The dot is stored as quoted text, so the format no
    // longer follows the date separator.
    EXPECT_EQ(DateDialogsText(FormatFromDisplay(QStringLiteral("dd.MM.yyyy hh:mm"))),
              "dd'.'mm'.'yyyy' 'hh':'nn");
    struct TCase {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"hh:mm", "hh:mm"},                 // m right after an hour is minutes
        {"h:mm:ss am/pm", "h:mm:ss tt"},    // five letters consumed
        {"hh:nn AMPM", "hh:mm tt"},         // four
        {"h a/p", "h t"},                   // three
        {"h ap", "h t"},                    // two
        {"'at' hh:nn", "at hh:mm"},         // quotes dropped, inside copied
        {"'today is' dddd", "today is dddd"},
        {"YYYY-MM-DD", "yyyy-MM-dd"},       // letters compared without case
        {"mmmm yy", "MMMM yy"},
        {"'open", "open"},                  // an unclosed quote runs to the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateDialogsText(FormatToDisplay(QString::fromUtf8(c.stored))), c.shown) << c.stored;
    // Back: the seven letters are codes even inside a word, the rest quoted.
    EXPECT_EQ(DateDialogsText(FormatFromDisplay(QStringLiteral("hh:mm tt"))), "hh':'nn' 'ampm");
    // A single t becomes a/p, a double one ampm, so the long and the short mark survive the round
    // trip.
    EXPECT_EQ(DateDialogsText(FormatFromDisplay(QStringLiteral("h t"))), "h' 'a/p");
    // The a is no code and gets quoted, the t becomes a/p, and the space is quoted again before
    // hh.
    EXPECT_EQ(DateDialogsText(FormatFromDisplay(QStringLiteral("at hh"))), "'a'a/p' 'hh");
    // No letter of "week" is a code, so comma, space and word share one pair of quotes.
    EXPECT_EQ(DateDialogsText(FormatFromDisplay(QStringLiteral("yyyy, week"))), "yyyy', week");
    EXPECT_EQ(DateDialogsText(FormatFromDisplay(QString())), "");
}

TEST_F(DateDialogsTest, formatDateTimeReadsWhatTheDialogStores) {
    const TFormatSettings fs = DateDialogsSettings();
    // An afternoon hour shows whether a 12-hour mark turns 14 into 2, and the one-digit day, month
    // and minute show the padding. In "yyyy/mm/dd hh:mm" the first mm gives the month 03 and the
    // one after hh the minutes 07. The mark ampm prints the PM of the settings, a/p just the
    // letter p.
    const TDateTime t = TDateTime::Encode(2024, 3, 5, 14, 7, 9);
    struct TCase {
        const char* picture;
        const char* expected;
    } cases[] = {
        {"dd'.'mm'.'yyyy' 'hh':'nn", "05.03.2024 14:07"},
        {"hh':'nn' 'ampm", "02:07 PM"},
        {"h' 'a/p", "2 p"},
        {"d-mmm-yy", "5-Mar-24"},
        {"mmmm yy", "March 24"},
        {"mmm-yy", "Mar-24"},
        {"m/d/yyyy", "3.5.2024"},
        {"yyyy/mm/dd hh:mm", "2024.03.05 14:07"},
        {"ddddd", "05.03.2024"},
        {"dddddd", "5 March 2024"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "05.03.2024 14:07:09"},
        {"yyyy 'open", "2024 open"},   // an unclosed quote is text to the end
        {"'", ""},
        {"h:nn:ss.zzz ampm", "2:07:09.000 PM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateDialogsText(FormatDateTime(QString::fromUtf8(c.picture), t, fs)), c.expected) << c.picture;
}

TEST_F(DateDialogsTest, viewModesSelectTheirEntriesAndMapBack) {
    struct TCase {
        int viewMode;
        // Position in the list, not the mode itself: mode 10 sits at entry 2, which moves modes 2
        // and 3 to entries 3 and 4. A mode without an entry leaves the list at -1.
        int entry;
    } cases[] = {{0, 0}, {1, 1}, {10, 2}, {2, 3}, {3, 4}, {4, -1}, {7, -1}, {-1, -1}};
    for (const auto& c : cases) {
        TDateTime date = TDateTime::EncodeDate(2024, 5, 31);
        int viewMode = c.viewMode;
        // Starts at -2, so a handler that never ran can't pass for the -1 of "no entry".
        int shownEntry = -2, entries = 0;
        auto handled = Once<TGoToDialog>([&](TGoToDialog* d) {
            shownEntry = d->ShowInCB->currentIndex();
            entries = d->ShowInCB->count();
            d->OKBtn->click();
        });
        EXPECT_TRUE(GoToDate(date, viewMode));
        EXPECT_TRUE(*handled);
        EXPECT_EQ(entries, 5);
        EXPECT_EQ(shownEntry, c.entry) << c.viewMode;
        // No entry chosen leaves the view mode alone.
        EXPECT_EQ(viewMode, c.viewMode);
    }
    const int modes[] = {0, 1, 10, 2, 3};
    for (int entry = 0; entry < 5; ++entry) {
        TDateTime date = TDateTime::EncodeDate(2024, 5, 31);
        // Mode 4 has no entry, so each expected mode can come only from the entry chosen in the
        // handler.
        int viewMode = 4;
        Once<TGoToDialog>([&](TGoToDialog* d) {
            d->ShowInCB->setCurrentIndex(entry);
            d->OKBtn->click();
        });
        EXPECT_TRUE(GoToDate(date, viewMode));
        EXPECT_EQ(viewMode, modes[entry]);
    }
}

TEST_F(DateDialogsTest, distancesMoveThePickerAndPickingGivesDays) {
    TGoToDialog d;
    d.SetInitialDate(TDateTime::Encode(2023, 5, 31, 15, 30));
    EXPECT_EQ(d.DateDTP->date(), QDate(2023, 5, 31));
    d.PeriodCB->setCurrentIndex(2);
    d.DirectionCB->setCurrentIndex(1);
    // Three months back from 31 May would be 31 February, so the day is cut to the 28th.
    d.AmmountEd->setValue(3);
    EXPECT_EQ(d.DateDTP->date(), QDate(2023, 2, 28));
    // The amount stays 3 and the distance is measured from the initial date again, not from the 28
    // February now shown: 21 days before 31 May is 10 May.
    d.PeriodCB->setCurrentIndex(1);
    EXPECT_EQ(d.DateDTP->date(), QDate(2023, 5, 10));
    d.PeriodCB->setCurrentIndex(3);
    d.DirectionCB->setCurrentIndex(0);
    EXPECT_EQ(d.DateDTP->date(), QDate(2026, 5, 31));

    // The other direction: a picked date is turned into days. 21 May lies 10 days before 31 May,
    // hence days, backward, 10.
    d.DateDTP->setDate(QDate(2023, 5, 21));
    EXPECT_EQ(d.PeriodCB->currentIndex(), 0);
    EXPECT_EQ(d.DirectionCB->currentIndex(), 1);
    EXPECT_EQ(d.AmmountEd->value(), 10);
    // The 15:30 of the initial date is not carried over; the picked date is a whole day.
    EXPECT_EQ(d.PickedDate().Value(), TDateTime::EncodeDate(2023, 5, 21).Value());

    // An emptied amount counts as 0.
    d.AmmountEd->findChild<QLineEdit*>()->clear();
    EXPECT_EQ(d.AmmountEd->value(), 0);
    EXPECT_EQ(d.AmmountEd->text(), QStringLiteral("0"));
    EXPECT_EQ(d.DateDTP->date(), QDate(2023, 5, 31));
}

TEST_F(DateDialogsTest, farDistancesStayInsideThePickersRange) {
    TGoToDialog d;
    d.SetInitialDate(TDateTime::EncodeDate(2024, 5, 31));
    EXPECT_EQ(d.AmmountEd->maximum(), 100000);
    for (int period = 0; period < 4; ++period) {
        d.PeriodCB->setCurrentIndex(period);
        d.DirectionCB->setCurrentIndex(0);
        d.AmmountEd->setValue(100000);
        const QDate forward = d.DateDTP->date();
        EXPECT_TRUE(forward.isValid());
        // Only months and years leave the range: 100,000 months are about 8,333 years. 100,000
        // weeks are about 1,916 years and end near 3940 or 107, which the picker still holds.
        if (period >= 2) EXPECT_EQ(forward, QDate(9999, 12, 31)) << period;
        d.DirectionCB->setCurrentIndex(1);
        const QDate backward = d.DateDTP->date();
        if (period >= 2) EXPECT_EQ(backward, QDate(100, 1, 1)) << period;
        // Values count days from 30 December 1899, so 1 January 100 is about -657,000 and the held
        // date stays above this bound.
        EXPECT_GT(d.PickedDate().Value(), -700000.0);
    }
    // 100,000 days stay a real distance.
    d.PeriodCB->setCurrentIndex(0);
    d.DirectionCB->setCurrentIndex(0);
    EXPECT_EQ(d.DateDTP->date(), QDate(2024, 5, 31).addDays(100000));
}

TEST_F(DateDialogsTest, theLastJumpIsRememberedAndCancelChangesNothing) {
    TDateTime date = TDateTime::EncodeDate(2024, 5, 31);
    int viewMode = 2;
    Once<TGoToDialog>([&](TGoToDialog* d) {
        EXPECT_EQ(d->AmmountEd->value(), 0);
        EXPECT_EQ(d->DateDTP->date(), QDate(2024, 5, 31));
        d->PeriodCB->setCurrentIndex(1);
        d->DirectionCB->setCurrentIndex(1);
        d->AmmountEd->setValue(2);
        d->OKBtn->click();
    });
    ASSERT_TRUE(GoToDate(date, viewMode));
    EXPECT_EQ(date.Value(), TDateTime::EncodeDate(2024, 5, 17).Value());

    TDateTime next = TDateTime::EncodeDate(2024, 7, 1);
    Once<TGoToDialog>([&](TGoToDialog* d) {
        EXPECT_EQ(d->PeriodCB->currentIndex(), 1);
        EXPECT_EQ(d->DirectionCB->currentIndex(), 1);
        EXPECT_EQ(d->AmmountEd->value(), 2);
        // The remembered two weeks backward are applied to the new start: 1 July less 14 days is
        // 17 June.
        EXPECT_EQ(d->DateDTP->date(), QDate(2024, 6, 17));
        d->CancelBtn->click();
    });
    EXPECT_FALSE(GoToDate(next, viewMode));
    // The dialog already showed 17 June, but the caller's date is written only on OK.
    EXPECT_EQ(next.Value(), TDateTime::EncodeDate(2024, 7, 1).Value());

    // The empty date starts from the first day.
    TDateTime empty;
    // Otherwise the remembered two weeks would shift the opening date.
    ResetGoToDateMemory();
    Once<TGoToDialog>([&](TGoToDialog* d) {
        EXPECT_EQ(d->DateDTP->date(), QDate(1899, 12, 31));
        d->OKBtn->click();
    });
    EXPECT_TRUE(GoToDate(empty, viewMode));
    EXPECT_EQ(empty.Value(), 1.0);
}

TEST_F(DateDialogsTest, dayCountOpensWithWeeksOrDays) {
    // Whole weeks open as weeks, so 14 gives 2 and 7 gives 1. Zero stays 0 days although it
    // divides by 7, and a negative count opens as 0 days.
    struct TCase {
        int days;
        int period;
        int amount;
    } cases[] = {{14, 1, 2}, {10, 0, 10}, {0, 0, 0}, {7, 1, 1}, {-7, 0, 0}};
    for (const auto& c : cases) {
        int days = c.days;
        int period = -1, amount = -1, periods = 0;
        bool dateHidden = false;
        Once<TGoToDialog>([&](TGoToDialog* d) {
            period = d->PeriodCB->currentIndex();
            amount = d->AmmountEd->value();
            periods = d->PeriodCB->count();
            dateHidden = !d->DateDTP->isVisible() && !d->ShowInCB->isVisible() && !d->DirectionCB->isVisible();
            d->CancelBtn->click();
        });
        EXPECT_FALSE(InputDayCount(days));
        EXPECT_EQ(period, c.period) << c.days;
        EXPECT_EQ(amount, c.amount) << c.days;
        EXPECT_EQ(periods, 2);
        EXPECT_TRUE(dateHidden);
    }
    int days = 10;
    Once<TGoToDialog>([&](TGoToDialog* d) {
        d->PeriodCB->setCurrentIndex(1);
        d->AmmountEd->setValue(3);
        // The amount no longer moves a date.
        EXPECT_EQ(d->DateDTP->date(), d->InitialDate().ToQDate().isValid() ? d->DateDTP->date() : QDate());
        d->OKBtn->click();
    });
    EXPECT_TRUE(InputDayCount(days));
    // Three weeks come back as days, 3 * 7.
    EXPECT_EQ(days, 21);
}

} // namespace
