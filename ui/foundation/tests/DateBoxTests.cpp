// The date box: a date typed as a whole in the order of its format (two
// formats of different orders), two-digit years, digits alone, a typed
// section, and a text that names no date refused with the date kept. The
// formats are set here, never taken from the machine's locale.

#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "ui/foundation/widgets/DateBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The table test reads typed texts through the static ReadTypedDate and needs no window; the
// fixture tests drive a live box by keys and clicks. Those set a format and a date first, type,
// leave by Tab or finish with Return, and only then read the date, the text and the refusal. The
// fixture pins the clock to the same day as this constant.
const QDate Today(2026, 12, 5);

// An invalid QDate equals any other invalid one, so a single EXPECT_EQ serves both the read dates
// and the refusals.
struct TTypedDateCase {
    const char* Format;
    const char* Typed;
    QDate Expected; // invalid: refused
};

TEST(DateBoxReading, aTypedDateIsReadInTheOrderOfTheFormat) {
    // The format decides the order, not the separators or the padding: "5-1-2027" passes under
    // dots, and "010527" splits into 01, 05, 27 although M and d are single letters. For 69 the
    // year 2069 would lie 43 years past 2026, so it becomes 1969, while 27 is one year ahead and
    // stays 2027. A three-digit year or a fourth number is refused.
    const TTypedDateCase cases[] = {
        {"M/d/yy", "01/05/27", QDate(2027, 1, 5)},
        {"M/d/yy", "1/5/27", QDate(2027, 1, 5)},
        {"M/d/yy", "1/5/2027", QDate(2027, 1, 5)},
        {"M/d/yy", "1/5", QDate(2026, 1, 5)},      // the year shown stays
        {"M/d/yy", "010527", QDate(2027, 1, 5)},   // digits alone
        {"M/d/yy", "12/31/69", QDate(1969, 12, 31)}, // more than 20 years ahead: the last century
        {"M/d/yy", "13/5/27", QDate()},            // no thirteenth month
        {"M/d/yy", "2/30/27", QDate()},
        {"M/d/yy", "1/5/127", QDate()},
        {"dd.MM.yyyy", "05.01.2027", QDate(2027, 1, 5)},
        {"dd.MM.yyyy", "5.1.27", QDate(2027, 1, 5)},
        {"dd.MM.yyyy", "05012027", QDate(2027, 1, 5)},
        {"dd.MM.yyyy", "5-1-2027", QDate(2027, 1, 5)},
        {"dd.MM.yyyy", "05.01.", QDate(2026, 1, 5)},
        {"dd.MM.yyyy", "5.1.2027.4", QDate()},
        {"yyyy-MM-dd", "2027-01-05", QDate(2027, 1, 5)},
        {"yyyy-MM-dd", "27-1-5", QDate(2027, 1, 5)},
        {"dd MMM yyyy", "5 Jan 2027", QDate(2027, 1, 5)},
        {"dd MMM yyyy", "05 Jan 2027", QDate(2027, 1, 5)},
        {"dd MMM yyyy", "5 1 2027", QDate(2027, 1, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Format) + " " + c.Typed);
        // Both date arguments are 5 December 2026, so "1/5" and "05.01." take their 2026 from
        // there.
        EXPECT_EQ(TDateBox::ReadTypedDate(QString::fromLatin1(c.Typed), QString::fromLatin1(c.Format),
                                          QDate(2026, 12, 5), Today),
                  c.Expected);
    }
}

// FForm owns both children, so Box and Other are plain pointers that end with it. Other gives Tab
// a place to take the focus to.
class DateBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pinned before the box is built, so that nothing it takes from this clock depends on the
        // day of the run.
        TDateTime::SetClockForTesting(TDateTime::EncodeDate(2026, 12, 5));
        SetLangTexts({{5494, QStringLiteral("That is not a date.")}});
        FForm = std::make_unique<QWidget>();
        FForm->setGeometry(100, 100, 300, 120);
        Box = new TDateBox(FForm.get());
        Box->setGeometry(10, 10, 140, 24);
        Box->setCalendarPopup(true);
        Other = new QLineEdit(FForm.get());
        Other->setGeometry(10, 50, 120, 24);
        FForm->show();
        // Typing needs the focus in the box, so the window is made active and the pending events
        // run before a test starts.
        QApplication::setActiveWindow(FForm.get());
        Box->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The form goes first, while the test clock and the texts are still in place.
        FForm.reset();
        TDateTime::ReleaseClockForTesting();
        SetLangTexts({});
    }
    // The date shown, the whole text selected, Typed typed and the box left by Tab.
    void TypeOver(const char* Format, QDate Shown, const char* Typed) {
        // The format comes before the date, so the text that selectAll covers is already in the
        // new format.
        Box->setDisplayFormat(QString::fromLatin1(Format));
        Box->setDate(Shown);
        Box->setFocus();
        Box->Edit()->selectAll();
        QTest::keyClicks(Box, QString::fromLatin1(Typed));
        QTest::keyClick(Box, Qt::Key_Tab);
    }

    std::unique_ptr<QWidget> FForm;
    TDateBox* Box = nullptr;
    QLineEdit* Other = nullptr;
};

TEST_F(DateBoxTest, aWholeDateTypedOverTheShownOneIsTakenInEitherOrder) {
    const TTypedDateCase cases[] = {
        {"M/d/yy", "01/05/27", QDate(2027, 1, 5)},
        {"dd.MM.yyyy", "05.01.2027", QDate(2027, 1, 5)},
        {"dd.MM.yy", "5.1.27", QDate(2027, 1, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Format) + " " + c.Typed);
        // Undoes the date left by the previous row before the counter is connected. The same
        // setDate in TypeOver then changes nothing, and only the typing can raise the count.
        Box->setDate(QDate(2026, 12, 5));
        int changes = 0;
        const auto connection = QObject::connect(Box, &QDateEdit::dateChanged, [&] { ++changes; });
        TypeOver(c.Format, QDate(2026, 12, 5), c.Typed);
        // The lambda holds a reference to this pass's counter, so the connection must not outlive
        // the pass.
        QObject::disconnect(connection);
        EXPECT_EQ(Box->date(), c.Expected);
        // One change for the whole text: the keys in between must not move the date.
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(Box->Refused());
        EXPECT_EQ(Box->Edit()->text(), c.Expected.toString(QString::fromLatin1(c.Format)));
    }
}

TEST_F(DateBoxTest, aClickCtrlAAndADateTypedOverAMonthNameFormatTakeIt) {
    Box->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
    Box->setDate(QDate(2026, 12, 31));
    QTest::mouseClick(Box->Edit(), Qt::LeftButton, {}, QPoint(10, Box->Edit()->height() / 2));
    QTest::keyClick(Box, Qt::Key_A, Qt::ControlModifier);
    // Slashes and a month number under a format with spaces and a month name. The day still comes
    // first, so this is 5 January, not 1 May.
    QTest::keyClicks(Box, QStringLiteral("05/01/2027"));
    QTest::keyClick(Box, Qt::Key_Tab);
    EXPECT_EQ(Box->date(), QDate(2027, 1, 5));
    EXPECT_FALSE(Box->Refused());
}

TEST_F(DateBoxTest, digitsTypedAfterAClickIntoTheYearReplaceTheYear) {
    Box->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
    Box->setDate(QDate(2026, 12, 31));
    const QString text = Box->Edit()->text();
    // Searched for rather than counted, since the length of the month name depends on the locale.
    const int yearAt = int(text.indexOf(QStringLiteral("2026")));
    ASSERT_GE(yearAt, 0);
    // Where a click into the year leaves the caret, nothing selected.
    Box->Edit()->deselect();
    // In "31 Dec 2026" the year starts at 7 and the caret lands at 9, between "20" and "26". The
    // four digits must still replace the year whole, with day and month kept.
    Box->Edit()->setCursorPosition(yearAt + 2);
    QTest::keyClicks(Box, QStringLiteral("2027"));
    QTest::keyClick(Box, Qt::Key_Tab);
    EXPECT_EQ(Box->date(), QDate(2027, 12, 31));
}

TEST_F(DateBoxTest, aTextThatNamesNoDateIsRefusedAndTheDateKept) {
    TypeOver("M/d/yy", QDate(2026, 12, 5), "13/45/27");
    EXPECT_TRUE(Box->Refused());
    EXPECT_EQ(Box->date(), QDate(2026, 12, 5));
    // The refused text is gone too: the box shows the kept date again in its format.
    EXPECT_EQ(Box->Edit()->text(), QStringLiteral("12/5/26"));
    EXPECT_EQ(Box->toolTip(), QStringLiteral("That is not a date."));
    // The next good date clears the refusal.
    TypeOver("M/d/yy", QDate(2026, 12, 5), "1/5/27");
    EXPECT_FALSE(Box->Refused());
    EXPECT_TRUE(Box->toolTip().isEmpty());
}

TEST_F(DateBoxTest, digitsTypedIntoTheSelectedDayReplaceIt) {
    Box->setDisplayFormat(QStringLiteral("M/d/yy"));
    Box->setDate(QDate(2026, 12, 5));
    Box->setFocus();
    // Selects just the "5" of "12/5/26", so the digits go into the day and not over the whole
    // text.
    Box->setSelectedSection(QDateTimeEdit::DaySection);
    ASSERT_EQ(Box->Edit()->selectedText(), QStringLiteral("5"));
    QTest::keyClicks(Box, QStringLiteral("19"));
    QTest::keyClick(Box, Qt::Key_Return);
    EXPECT_EQ(Box->date(), QDate(2026, 12, 19));
}

} // namespace
