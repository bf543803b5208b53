// The reminder time and date range dialogs driven by keys and clicks: the
// unit a lead time shows in, the results of the modes, the range rule.
#include "modules/frames/RemBeforeDlg.h"

#include "core/utils/LangText.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>

namespace {

using vexauitest::Once;

class RemBeforeDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {868, QStringLiteral("Remind before:")},
                      {869, QStringLiteral("minutes|hours|days")},
                      {905, QStringLiteral("Remind at:")},
                      {927, QStringLiteral("Snooze for:")},
                      {4720, QStringLiteral("Remind me at:")},
                      {8532, QStringLiteral("Reminders")},
                      {8588, QStringLiteral("Note reminder")}});
    }
    void TearDown() override { ClearLangTexts(); }
};

TEST_F(RemBeforeDlgTest, leadTimesShowInTheLargestWholeUnit) {
    struct Case {
        int Minutes;
        int Number;
        int Unit;
    };
    const Case cases[] = {{90, 90, 0}, {120, 2, 1}, {2880, 2, 2}, {1, 1, 0}, {1440, 1, 2}, {150, 150, 0}};
    for (const Case& c : cases) {
        TDateTime before = c.Minutes / 1440.0;
        TDateTime exact = 0;
        auto handled = Once<TRemBeforeDialog>([&](TRemBeforeDialog* d) {
            EXPECT_EQ(d->BeforeEd->value(), c.Number) << c.Minutes;
            EXPECT_EQ(d->UnitCB->currentIndex(), c.Unit) << c.Minutes;
            d->CancelBtn->click();
        });
        EXPECT_FALSE(SelectReminderTime(nullptr, before, 0, exact, false));
        EXPECT_TRUE(*handled);
        EXPECT_DOUBLE_EQ(before.Value(), c.Minutes / 1440.0) << "Cancel leaves the lead time";
    }
}

TEST_F(RemBeforeDlgTest, theChosenButtonDecidesWhichResultIsSet) {
    const TDateTime at = TDateTime::EncodeDate(2026, 3, 14).Value() + TDateTime::EncodeTime(9, 30, 0, 0).Value();
    // The exact time, picked as shown.
    TDateTime before = 15 / 1440.0;
    TDateTime exact = at;
    auto handled = Once<TRemBeforeDialog>([&](TRemBeforeDialog* d) {
        EXPECT_TRUE(d->ExactRB->isVisible());
        EXPECT_TRUE(d->ExactRB->isChecked()) << "ExactChosen";
        EXPECT_FALSE(d->BeforeEd->isEnabled());
        EXPECT_EQ(d->DateDTP->date(), QDate(2026, 3, 14));
        EXPECT_EQ(d->TimeCB->y(), d->DateDTP->y());
        QTest::keyClick(d->OKBtn, Qt::Key_Space);
    });
    ASSERT_TRUE(SelectReminderTime(nullptr, before, 0, exact, true));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(before.Value(), 0);
    EXPECT_NEAR(exact.Value(), at.Value(), 1e-6);

    // The lead time chosen over a shown exact time.
    before = 0;
    exact = at;
    handled = Once<TRemBeforeDialog>([&](TRemBeforeDialog* d) {
        EXPECT_TRUE(d->BeforeRB->isChecked());
        QTest::mouseClick(d->ExactRB, Qt::LeftButton);
        EXPECT_TRUE(d->DateDTP->isEnabled());
        QTest::mouseClick(d->BeforeRB, Qt::LeftButton);
        EXPECT_TRUE(d->BeforeEd->isEnabled());
        EXPECT_FALSE(d->DateDTP->isEnabled());
        d->BeforeEd->setValue(3);
        d->UnitCB->setCurrentIndex(1);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectReminderTime(nullptr, before, 0, exact, false));
    EXPECT_EQ(exact.Value(), 0);
    EXPECT_NEAR(before.Value(), 3 / 24.0, 1e-12);
}

TEST_F(RemBeforeDlgTest, withoutAnExactTimeThereAreNoRadioButtons) {
    TDateTime before = 10 / 1440.0;
    TDateTime exact = 0;
    auto handled = Once<TRemBeforeDialog>([&](TRemBeforeDialog* d) {
        EXPECT_FALSE(d->BeforeRB->isVisible());
        EXPECT_FALSE(d->ExactRB->isVisible());
        EXPECT_FALSE(d->DateDTP->isVisible());
        EXPECT_TRUE(d->BeforeLab->isVisible());
        EXPECT_EQ(d->BeforeLab->text(), QStringLiteral("Remind before:"));
        EXPECT_EQ(d->width(), 228);
        EXPECT_EQ(d->height(), 90);
        d->BeforeEd->setValue(2);
        d->UnitCB->setCurrentIndex(2);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectReminderTime(nullptr, before, 0, exact, true));
    EXPECT_TRUE(*handled);
    EXPECT_DOUBLE_EQ(before.Value(), 2.0);
    EXPECT_EQ(exact.Value(), 0);
}

TEST_F(RemBeforeDlgTest, captionIDsNameTheRowOrAskForAnExactTimeOnly) {
    TDateTime before = 0;
    TDateTime exact = TDateTime::EncodeDate(2026, 1, 2).Value() + TDateTime::EncodeTime(8, 0, 0, 0).Value();
    auto handled = Once<TRemBeforeDialog>([&](TRemBeforeDialog* d) {
        EXPECT_EQ(d->BeforeRB->text(), QStringLiteral("Snooze for:"));
        d->CancelBtn->click();
    });
    EXPECT_FALSE(SelectReminderTime(nullptr, before, 927, exact, false));

    handled = Once<TRemBeforeDialog>([&](TRemBeforeDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Note reminder"));
        EXPECT_TRUE(d->ExactLab->isVisible());
        EXPECT_FALSE(d->BeforeRB->isVisible());
        EXPECT_FALSE(d->ExactRB->isVisible());
        EXPECT_FALSE(d->BeforeEd->isVisible());
        EXPECT_EQ(d->height(), 110);
        d->DateDTP->setFocus();
        d->DateDTP->setDate(QDate(2026, 1, 5));
        d->TimeCB->SetTime(TDateTime::EncodeTime(17, 45, 0, 0));
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectReminderTime(nullptr, before, -8588, exact, true));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(before.Value(), 0);
    EXPECT_NEAR(exact.Value(),
                TDateTime::EncodeDate(2026, 1, 5).Value() + TDateTime::EncodeTime(17, 45, 0, 0).Value(), 1e-6);
}

TEST_F(RemBeforeDlgTest, theToDateStaysAfterTheFromDateAndTimesAreDropped) {
    TDateTime after = TDateTime::EncodeDate(2026, 5, 1).Value() + 0.75;
    TDateTime before = TDateTime::EncodeDate(2026, 5, 10).Value() + 0.25;
    auto handled = Once<TDateRangeDialog>([&](TDateRangeDialog* d) {
        d->AfterDTP->setFocus();
        d->AfterDTP->setDate(QDate(2026, 5, 20));
        EXPECT_EQ(d->BeforeDTP->date(), QDate(2026, 5, 21)) << "pushed to the day after";
        d->BeforeDTP->setDate(QDate(2026, 5, 3));
        EXPECT_EQ(d->AfterDTP->date(), QDate(2026, 5, 2)) << "pulled to the day before";
        d->BeforeDTP->setDate(QDate(2026, 5, 9));
        EXPECT_EQ(d->AfterDTP->date(), QDate(2026, 5, 2)) << "a later to date leaves the from date";
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectDateRange(after, before));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(after.Value(), TDateTime::EncodeDate(2026, 5, 2).Value());
    EXPECT_EQ(before.Value(), TDateTime::EncodeDate(2026, 5, 9).Value());

    // Cancel leaves both.
    handled = Once<TDateRangeDialog>([](TDateRangeDialog* d) { d->CancelBtn->click(); });
    EXPECT_FALSE(SelectDateRange(after, before));
    EXPECT_EQ(after.Value(), TDateTime::EncodeDate(2026, 5, 2).Value());
}

} // namespace
