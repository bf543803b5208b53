// The date-time formats dialog with its per-database list: the defaults,
// the short codes stored expanded after a silent use, the default's suffix,
// a default index beyond the list, reset, emptied formats dropped, Cancel.

#include "core/db/ItemServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/forms/CheckListDlg.h"
#include "ui/foundation/forms/DateTimeDlg.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/Edits.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Runs the formats dialog, and the silent call that skips it, against a test database. Three
// things steer the results: the list stored under NotesDTFormats, the default index in
// LastDateTimeFormat, and the global format settings. The fixture fixes the settings, the index
// and the clock, so each expected text is one picture applied to 5 March 2024, 14:07:09. Tests
// that need their own list write it before they open the dialog or ask for the text.
class DateTimeDlgDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        // The base part comes first here and last in TearDown, so the fixture's own state is set
        // and undone within it.
        FormsDBTest::SetUp();
        FOld = *FormatSettings();
        TFormatSettings fs = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        fs.DateSeparator = u'.';
        fs.TimeSeparator = u':';
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.LongDateFormat = QStringLiteral("d/mmmm/yyyy");
        fs.ShortTimeFormat = QStringLiteral("hh:nn");
        fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
        fs.TimeAMString = QStringLiteral("AM");
        fs.TimePMString = QStringLiteral("PM");
        SetFormatSettings(fs);
        SetLangTexts({{6429, QStringLiteral("default")}});
        TDateTime::SetClockForTesting(TDateTime::Encode(2024, 3, 5, 14, 7, 9));
        UIValues::Formats::LastDateTimeFormat = 0;
    }
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        UIValues::Formats::LastDateTimeFormat.Reset();
        SetFormatSettings(FOld);
        FormsDBTest::TearDown();
    }
    // The raw text of the setting; it is empty as well when the setting does not exist.
    QString Stored() { return ReadParam2(*DB, QStringLiteral("NotesDTFormats"), 0); }
    TFormatSettings FOld;
};

TEST_F(DateTimeDlgDBTest, silentUseGivesTheDefaultAndStoresTheCodesExpanded) {
    // Nothing is stored yet, so index 0 of the built-in list answers, and the same call writes
    // that list to the database.
    EXPECT_EQ(GetDateTimeText(nullptr, false), QStringLiteral("14:07"));
    const QStringList stored = SplitStrictCommaText(Stored());
    ASSERT_EQ(stored.size(), 13);
    // Entries 0 and 1 equal the fixture's short time and short date, and entry 11 joins the short
    // date with the long time: written-out pictures, not codes such as t or c.
    EXPECT_EQ(stored[0], QStringLiteral("hh:nn"));
    EXPECT_EQ(stored[1], QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(stored[2], QStringLiteral("d.mmmm.yyyy"));
    EXPECT_EQ(stored[3], QStringLiteral("dd.mm.yy"));
    EXPECT_EQ(stored[11], QStringLiteral("dd/mm/yyyy hh:nn:ss"));
    EXPECT_EQ(stored[12], QStringLiteral("yyyy/mm/dd hh:mm"));

    UIValues::Formats::LastDateTimeFormat = 4;
    EXPECT_EQ(GetDateTimeText(nullptr, false), QStringLiteral("2024-03-05"));
    // Beyond the list: the last format.
    UIValues::Formats::LastDateTimeFormat = 40;
    // Index 40 of 13 entries falls back to entry 12, "yyyy/mm/dd hh:mm". Its slashes print as the
    // dot of the settings, and the mm after hh as minutes.
    EXPECT_EQ(GetDateTimeText(nullptr, false), QStringLiteral("2024.03.05 14:07"));
}

TEST_F(DateTimeDlgDBTest, listShowsEachFormatWithTheDefaultsSuffix) {
    WriteDateTimeFormats(*DB, {QStringLiteral("yyyy"), QStringLiteral("dddd, d mmmm"), QStringLiteral("'at' hh")});
    // Beyond the three formats, so the last one, index 2, counts as the default.
    UIValues::Formats::LastDateTimeFormat = 7;
    TDateTimeDialog d;
    // Called by hand, since this dialog is never shown; the list is read only after it.
    d.FormShow();
    ASSERT_EQ(d.FormatsLB->count(), 3);
    EXPECT_EQ(d.DefaultIndex(), 2);
    EXPECT_EQ(d.FormatsLB->item(0)->text(), QStringLiteral("2024"));
    EXPECT_EQ(d.FormatsLB->item(1)->text(), QStringLiteral("Tuesday, 5 March"));
    EXPECT_EQ(d.FormatsLB->item(2)->text(), QStringLiteral("at 14 (default)"));
    EXPECT_EQ(d.FormatsLB->currentRow(), 2);
    // The editor holds the notation without quotes, while the list holds the sample "at 14".
    EXPECT_EQ(d.CustomEd->text(), QStringLiteral("at hh"));

    // Editing the default keeps its suffix; another becomes the default.
    d.CustomEd->setText(QStringLiteral("hh:mm tt"));
    // The typed text goes into the list at once, in the stored notation with its separators
    // quoted.
    EXPECT_EQ(d.Formats()[2], QStringLiteral("hh':'nn' 'ampm"));
    EXPECT_EQ(d.FormatsLB->item(2)->text(), QStringLiteral("02:07 PM (default)"));
    d.FormatsLB->setCurrentRow(0);
    EXPECT_EQ(d.CustomEd->text(), QStringLiteral("yyyy"));
    d.SetDefaultBtnClick();
    // The new default is written by the button itself, with no OK needed.
    EXPECT_EQ(UIValues::Formats::LastDateTimeFormat.Get(), 0);
    EXPECT_EQ(d.FormatsLB->item(0)->text(), QStringLiteral("2024 (default)"));
    EXPECT_EQ(d.FormatsLB->item(2)->text(), QStringLiteral("02:07 PM"));

    d.ResetMIClick();
    EXPECT_EQ(d.FormatsLB->count(), 13);
    EXPECT_EQ(d.FormatsLB->item(0)->text(), QStringLiteral("14:07 (default)"));
}

TEST_F(DateTimeDlgDBTest, emptiedFormatsAreDroppedAndCancelChangesNothing) {
    WriteDateTimeFormats(*DB, {QStringLiteral("yyyy"), QStringLiteral("mm"), QStringLiteral("dd")});
    UIValues::Formats::LastDateTimeFormat = 0;
    Once<TDateTimeDialog>([](TDateTimeDialog* d) {
        d->FormatsLB->setCurrentRow(1);
        // Blanks alone count as emptied, just as clear() does further down.
        d->CustomEd->setText(QStringLiteral("   "));
        EXPECT_EQ(d->FormatsLB->item(1)->text(), QString());
        d->CancelBtn->click();
    });
    // Cancel gives the caller an empty text and leaves the stored list as it was, the emptied
    // entry included.
    EXPECT_EQ(GetDateTimeText(nullptr, true), QString());
    EXPECT_EQ(Stored(), QStringLiteral("yyyy,mm,dd"));

    Once<TDateTimeDialog>([](TDateTimeDialog* d) {
        d->FormatsLB->setCurrentRow(1);
        d->CustomEd->clear();
        // The row chosen at OK gives the text, "dd" for the 5th. Dropping the emptied row before
        // it moves "dd" from index 2 to 1 without changing that answer.
        d->FormatsLB->setCurrentRow(2);
        d->OKBtn->click();
    });
    EXPECT_EQ(GetDateTimeText(nullptr, true), QStringLiteral("05"));
    EXPECT_EQ(Stored(), QStringLiteral("yyyy,dd"));

    // Choosing an emptied format inserts nothing; the last one emptied
    // deletes the setting.
    WriteDateTimeFormats(*DB, {QStringLiteral("yyyy")});
    Once<TDateTimeDialog>([](TDateTimeDialog* d) {
        d->CustomEd->clear();
        d->OKBtn->click();
    });
    EXPECT_EQ(GetDateTimeText(nullptr, true), QString());
    EXPECT_EQ(Stored(), QString());
    // Stored() would be empty for an empty value too, so the count proves that the row is gone.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Param2View where Name='NotesDTFormats'")), 0);
}

TEST_F(DateTimeDlgDBTest, junkInTheStoredListNeverRaises) {
    // An unclosed quote, a lone apostrophe, empty entries and letters that form no usual picture,
    // all in one list.
    WriteParam2(*DB, QStringLiteral("NotesDTFormats"), QStringLiteral("\"unclosed,'x,,\"\",zzzzzzzz"), 0);
    // One index below the list and then an ordinary one; only the absence of an exception is
    // checked, not the text.
    UIValues::Formats::LastDateTimeFormat = -5;
    EXPECT_NO_THROW(GetDateTimeText(nullptr, false));
    UIValues::Formats::LastDateTimeFormat = 1;
    EXPECT_NO_THROW(GetDateTimeText(nullptr, false));
}

} // namespace
