// The keyword and data password dialogs, the nearest-value lookups, the
// colour lists and the shortcut edit.

#include "admin/options/KeywordDlg.h"
#include "admin/options/NewPassDlg.h"
#include "admin/options/OptionsDlg.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using vexauitest::Once;

namespace {

// Covers the small dialogs and helpers one at a time, without the options dialog around them. Some
// tests prepare a dialog and call its handlers directly. Others go through a Show function, which
// blocks until the dialog closes; they hand Once a callback beforehand that works the dialog and
// must end it with OK or Cancel. Texts are global, so the tests that depend on these captions call
// SmallTexts first.
void SmallTexts() {
    SetLangTexts({{85, QStringLiteral("New data password")},
                  {96, QStringLiteral("None|AES|Blowfish")},
                  {899, QStringLiteral("(none)")},
                  {2100, QStringLiteral("A note")}});
}

} // namespace

TEST(NewPassDialogTest, theCurrentPasswordFillsBothEditsSoOKConfirmsItAtOnce) {
    SmallTexts();
    TNewPassDialog dialog;
    dialog.Prepare(QStringLiteral("secret"), 1, false);
    EXPECT_EQ(dialog.PasswordEd->text(), QStringLiteral("secret"));
    EXPECT_EQ(dialog.ConfirmPassEd->text(), QStringLiteral("secret"));
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    EXPECT_TRUE(dialog.ClearBtn->isEnabled());
    // The three entries come from the bar-separated text 96, and cipher 1 selects the entry at
    // index 1.
    EXPECT_EQ(dialog.EncryptCB->count(), 3);
    EXPECT_EQ(dialog.EncryptCB->currentIndex(), 1);
    EXPECT_EQ(dialog.PasswordEd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.PasswordEd->maxLength(), 100);
    EXPECT_EQ(dialog.ConfirmPassEd->maxLength(), 100);
    EXPECT_EQ(dialog.height(), ScaleByDPI(230));
}

TEST(NewPassDialogTest, differentTextsKeepOKDisabledAndEnterDoesNothing) {
    SmallTexts();
    QString password = QStringLiteral("old");
    int cipher = 0;
    auto handled = Once<TNewPassDialog>([](TNewPassDialog* d) {
        // Only the confirmation changes. The password edit still holds "old", so the two differ
        // and OK goes off.
        d->ConfirmPassEd->setText(QStringLiteral("other"));
        EXPECT_FALSE(d->OKBtn->isEnabled());
        QTest::keyClick(d, Qt::Key_Return);
        // Enter must not get round the disabled OK button: the dialog is still open afterwards.
        EXPECT_TRUE(d->isVisible());
        d->CancelBtn->click();
    });
    EXPECT_FALSE(ShowNewPasswordDialog(password, cipher, false));
    // Makes sure the callback ran; if it had not, its expectations would have been left out
    // unnoticed.
    EXPECT_TRUE(*handled);
    // On Cancel both arguments, passed by reference, keep the caller's values.
    EXPECT_EQ(password, QStringLiteral("old"));
    EXPECT_EQ(cipher, 0);
}

TEST(NewPassDialogTest, clearThenOKReturnsAnEmptyPasswordAndTheEditsKeepNothing) {
    SmallTexts();
    QString password = QStringLiteral("old");
    int cipher = 2;
    TNewPassDialog* seen = nullptr;
    auto handled = Once<TNewPassDialog>([&](TNewPassDialog* d) {
        seen = d;
        // Clearing empties both edits. Two empty texts agree, so OK stays available, while the
        // clear button goes off because nothing is left to clear.
        d->ClearBtnClick();
        EXPECT_TRUE(d->OKBtn->isEnabled());
        EXPECT_FALSE(d->ClearBtn->isEnabled());
        d->EncryptCB->setCurrentIndex(1);
        d->OKBtn->click();
    });
    EXPECT_TRUE(ShowNewPasswordDialog(password, cipher, false));
    EXPECT_TRUE(*handled);
    // An empty password is a valid result of OK, and the cipher is still taken from the list: 2
    // went in and 1 comes out.
    EXPECT_TRUE(password.isEmpty());
    EXPECT_EQ(cipher, 1);
}

TEST(NewPassDialogTest, aNegativeCipherHidesTheListAndOKReturnsMinusOne) {
    SmallTexts();
    TNewPassDialog plain;
    // A cipher of -1 means that the caller offers no choice of cipher. The group is disabled,
    // nothing is selected, and the form is 157 units high and not 230.
    plain.Prepare(QString(), -1, false);
    EXPECT_EQ(plain.height(), ScaleByDPI(157));
    EXPECT_FALSE(plain.GroupBox1->isEnabled());
    EXPECT_EQ(plain.EncryptCB->currentIndex(), -1);
    EXPECT_TRUE(plain.OKBtn->isEnabled()); // two empty edits agree
    EXPECT_FALSE(plain.ClearBtn->isEnabled());

    TNewPassDialog noted;
    noted.Prepare(QString(), -1, true);
    EXPECT_FALSE(noted.Label4->isHidden());
    // The note makes the short form taller by the label's lower edge, which is its top plus its
    // height.
    EXPECT_EQ(noted.height(), ScaleByDPI(157) + noted.Label4->y() + noted.Label4->height());

    QString password = QStringLiteral("x");
    int cipher = -1;
    // The result of Once is not kept here, because the password coming back as "new" already shows
    // that the callback ran.
    Once<TNewPassDialog>([](TNewPassDialog* d) {
        d->PasswordEd->setText(QStringLiteral("new"));
        d->ConfirmPassEd->setText(QStringLiteral("new"));
        d->OKBtn->click();
    });
    EXPECT_TRUE(ShowNewPasswordDialog(password, cipher, false));
    EXPECT_EQ(password, QStringLiteral("new"));
    // The value -1 comes back unchanged, so a caller that offered no cipher gets none chosen for
    // it.
    EXPECT_EQ(cipher, -1);
}

TEST(NewPassDialogTest, aCancelledDialogEmptiesItsEdits) {
    SmallTexts();
    TNewPassDialog dialog;
    dialog.Prepare(QStringLiteral("typed"), 0, false);
    dialog.show();
    // Closing empties both edits, so the typed password does not stay in the dialog object after
    // use.
    dialog.done(mrCancel);
    EXPECT_TRUE(dialog.PasswordEd->text().isEmpty());
    EXPECT_TRUE(dialog.ConfirmPassEd->text().isEmpty());
}

// ---- Keywords ------------------------------------------------------------------

TEST(KeywordDialogTest, anEmptyListShowsOneDisabledRowAndOKKeepsItEmpty) {
    QStringList keywords;
    // The dialog works on rows of its own and writes to the caller's list on OK.
    TKeywordDialog dialog(nullptr, keywords);
    dialog.FormShow();
    // An empty list is shown as one empty, disabled row and not as no row at all, which is the
    // state Add and Delete have to recognise.
    EXPECT_EQ(dialog.KeywordSG->count(), 1);
    EXPECT_FALSE(dialog.KeywordSG->isEnabled());
    EXPECT_FALSE(dialog.DeleteBtn->isEnabled());
    // The row height is the height of the digit 0 in the list's font plus 3 pixels, so it changes
    // with the font.
    const int zero = QFontMetrics(dialog.KeywordSG->font()).boundingRect(QStringLiteral("0")).height();
    EXPECT_EQ(dialog.KeywordSG->item(0)->sizeHint().height(), zero + 3);
    // The first Add reuses the empty row.
    dialog.AddBtnClick();
    EXPECT_EQ(dialog.KeywordSG->count(), 1);
    EXPECT_TRUE(dialog.KeywordSG->isEnabled());
    dialog.OKBtnClick();
    // The reused row was never filled in. OK drops it, so the result is an empty list and not a
    // list with one empty string.
    EXPECT_TRUE(keywords.isEmpty());
}

TEST(KeywordDialogTest, deletingTheOnlyKeywordLeavesAnEmptyDisabledRow) {
    QStringList keywords{QStringLiteral("file")};
    TKeywordDialog dialog(nullptr, keywords);
    dialog.FormShow();
    EXPECT_TRUE(dialog.DeleteBtn->isEnabled());
    dialog.DeleteBtnClick();
    // Deleting the last keyword keeps its row and empties it, which leads back to the state of an
    // empty list.
    EXPECT_EQ(dialog.KeywordSG->count(), 1);
    EXPECT_TRUE(dialog.KeywordSG->item(0)->text().isEmpty());
    EXPECT_FALSE(dialog.KeywordSG->isEnabled());
    EXPECT_FALSE(dialog.DeleteBtn->isEnabled());
    dialog.OKBtnClick();
    EXPECT_TRUE(keywords.isEmpty());
}

TEST(KeywordDialogTest, emptiedCellsAreDroppedDuplicatesStayAndDraggedRowsKeepTheirNewOrder) {
    QStringList keywords{QStringLiteral("file"), QStringLiteral("attach"), QStringLiteral("CV"),
                         QStringLiteral("file")};
    TKeywordDialog dialog(nullptr, keywords);
    dialog.FormShow();
    // The rows are now file, empty, CV, file. Moving row 2 in front of row 0 gives CV, file,
    // empty, file: the empty row stays until OK.
    dialog.KeywordSG->item(1)->setText(QString());
    // A row dragged from the end to the top moves there as a whole.
    ASSERT_TRUE(dialog.KeywordSG->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    EXPECT_EQ(dialog.RowTexts(), (QStringList{"CV", "file", "", "file"}));
    dialog.AddBtnClick();
    EXPECT_EQ(dialog.KeywordSG->count(), 5);
    // Add appends a row and makes it current, ready for typing.
    EXPECT_EQ(dialog.KeywordSG->currentRow(), 4);
    dialog.KeywordSG->item(4)->setText(QStringLiteral("letter"));
    dialog.OKBtnClick();
    // OK removes empty texts only. Both entries of "file" survive, and the order is that of the
    // rows.
    EXPECT_EQ(keywords, (QStringList{"CV", "file", "file", "letter"}));
}

// Only a list of one empty row is an empty list: an emptied first keyword
// must not make Add overwrite the last one or Delete drop all the others.
TEST(KeywordDialogTest, anEmptiedFirstRowLosesNoOtherKeyword) {
    {
        QStringList keywords{QStringLiteral("file"), QStringLiteral("attach"), QStringLiteral("CV")};
        TKeywordDialog dialog(nullptr, keywords);
        dialog.FormShow();
        dialog.KeywordSG->item(0)->setText(QString());
        dialog.AddBtnClick();
        // Row 0 is empty, but there are three rows, so Add appends a fourth and does not reuse an
        // existing one.
        EXPECT_EQ(dialog.KeywordSG->count(), 4);
        EXPECT_EQ(dialog.RowTexts(), (QStringList{"", "attach", "CV", ""}));
        dialog.KeywordSG->item(3)->setText(QStringLiteral("letter"));
        dialog.OKBtnClick();
        EXPECT_EQ(keywords, (QStringList{"attach", "CV", "letter"}));
    }
    {
        QStringList keywords{QStringLiteral("file"), QStringLiteral("attach"), QStringLiteral("CV")};
        TKeywordDialog dialog(nullptr, keywords);
        dialog.FormShow();
        dialog.KeywordSG->item(0)->setText(QString());
        // Row 2 is CV, and Delete takes just that row. The emptied first row is then dropped by
        // OK, which leaves "attach".
        dialog.KeywordSG->setCurrentRow(2);
        dialog.DeleteBtnClick();
        EXPECT_TRUE(dialog.KeywordSG->isEnabled());
        dialog.OKBtnClick();
        EXPECT_EQ(keywords, (QStringList{"attach"}));
    }
}

TEST(KeywordDialogTest, cancelLeavesTheCallersListAsItWas) {
    const QStringList before{QStringLiteral("file"), QStringLiteral("attach")};
    QStringList keywords = before;
    Once<TKeywordDialog>([](TKeywordDialog* d) {
        d->DeleteBtnClick();
        d->AddBtnClick();
        // The rows have been changed by now, but Cancel does not write them back.
        d->CancelBtn->click();
    });
    EXPECT_FALSE(ShowKeywordDialog(nullptr, keywords));
    EXPECT_EQ(keywords, before);
}

// ---- Helpers of the options dialog ------------------------------------------------

TEST(OptionsHelpersTest, nearestValueTakesTheEarlierOfTwoEqualDistances) {
    const int table[] = {3, 6, 9, 12, 18, 24};
    struct TCase {
        int Value, High, Nearest, Index;
    };
    // The third argument is the last index searched. 21 is 3 away from both 18 and 24 and gives
    // the earlier 18; 22 is nearer to 24. With a last index of 0, 7 can only give 3. With -1 there
    // is nothing to search, so the value itself comes back with index -1.
    const TCase cases[] = {
        {20, 5, 18, 4}, {21, 5, 18, 4}, {22, 5, 24, 5}, {15, 5, 12, 3}, {-50, 5, 3, 0},
        {1000, 5, 24, 5}, {7, 0, 3, 0},  {5, -1, 5, -1}, {12, 5, 12, 3},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(NearestValue(c.Value, table, c.High), c.Nearest) << c.Value << " " << c.High;
        EXPECT_EQ(IndexOfNearestValue(c.Value, table, c.High), c.Index) << c.Value << " " << c.High;
    }
    // Both 5s are exact matches; the first one wins.
    const int repeated[] = {5, 1, 5};
    EXPECT_EQ(IndexOfNearestValue(5, repeated, 2), 0);
}

TEST(OptionsHelpersTest, aColourListSelectsItsPresetOrTheCustomItemWithTheValue) {
    QComboBox combo;
    FillColorList(&combo, TColorListKind::clB, 0x383838);
    EXPECT_EQ(combo.count(), 19);
    EXPECT_EQ(combo.currentIndex(), 16);
    EXPECT_EQ(ColorListValue(&combo), 0x383838);
    // No preset has this value, so the last item, index 18 of 19, is selected and carries the
    // colour itself. The count for each kind below also shows that filling replaces the old items
    // and does not add to them.
    FillColorList(&combo, TColorListKind::clB, 0x123456);
    EXPECT_EQ(combo.currentIndex(), 18);
    EXPECT_EQ(ColorListValue(&combo), 0x123456);
    FillColorList(&combo, TColorListKind::clA, 0x1FFFFFFF, 0x1FFFFFFF);
    EXPECT_EQ(combo.count(), 26);
    EXPECT_EQ(combo.currentIndex(), 0);
    FillColorList(&combo, TColorListKind::clC, 0x20000000);
    EXPECT_EQ(combo.count(), 21);
    EXPECT_EQ(combo.currentIndex(), 0);
    FillColorList(&combo, TColorListKind::clE, -1);
    EXPECT_EQ(combo.currentIndex(), 16);
}

TEST(OptionsHelpersTest, theShortcutEditTakesSpaceWithItsModifiersAndOtherKeysAsWords) {
    SmallTexts();
    TShortCutHotKey edit;
    int changes = 0;
    // Five key clicks must give five changes: a click is a press and a release, and the release
    // must not count again.
    edit.OnChange = [&] { ++changes; };
    EXPECT_EQ(edit.text(), QStringLiteral("(none)"));
    struct TCase {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        TShortCut Word;
    };
    // The words use Windows key codes: 0x20 is the space bar, a letter is its capital, and F5 is
    // 0x74. Space needs its own cases because it is a shortcut key here and not a typed character.
    const TCase cases[] = {
        {Qt::Key_Space, Qt::ControlModifier, TShortCut(0x20 | scCtrl)},
        {Qt::Key_Space, Qt::ShiftModifier | Qt::AltModifier, TShortCut(0x20 | scShift | scAlt)},
        {Qt::Key_Space, Qt::NoModifier, TShortCut(0x20)},
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, TShortCut('F' | scCtrl | scShift)},
        {Qt::Key_F5, Qt::NoModifier, TShortCut(0x74)},
    };
    // The edit is not cleared between the cases, so each press has to replace the word before it.
    for (const TCase& c : cases) {
        QTest::keyClick(&edit, c.Key, c.Modifiers);
        EXPECT_EQ(edit.HotKey(), c.Word) << int(c.Key);
        EXPECT_EQ(edit.text(), ShortCutDisplayText(c.Word));
    }
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(ShortCutToKeySequence(TShortCut('F' | scCtrl)), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::ALT | Qt::Key_F5)), TShortCut(0x74 | scAlt));
    EXPECT_EQ(ShortCutDisplayText(0), QStringLiteral("(none)"));
}

TEST(OptionsHelpersTest, theQuickActionListCarriesItsValuesInOrder) {
    QComboBox combo;
    // An item from before must go when the list is filled. If it stayed, there would be eight
    // values and not seven.
    combo.addItem(QStringLiteral("stale"));
    FillQuickActionCombo(&combo);
    QList<int> values;
    for (int i = 0; i < combo.count(); ++i) values << combo.itemData(i).toInt();
    // The value 0 comes last, so an item's index is not its value and callers have to read the
    // item data.
    EXPECT_EQ(values, (QList<int>{1, 2, 3, 4, 5, 6, 0}));
    EXPECT_EQ(GetComboListHandle(&combo), combo.view());
}

TEST(OptionsRegistrationTest, theShellsDataPasswordDialogShowsTheNoteOnlyOutsideTheCommand) {
    SmallTexts();
    // Nothing may be registered beforehand, or the lookup below could find another object than the
    // one added here.
    ASSERT_EQ(ShellInterface<IOptionsShell>(), nullptr);
    RegisterOptionsDialog();
    IOptionsShell* options = ShellInterface<IOptionsShell>();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(HasOptionsDialog());
    for (bool fromAction : {true, false}) {
        QString password = QStringLiteral("pw");
        int cipher = 1;
        // Starts as the opposite of what is expected, so the check after the dialog fails if the
        // callback never ran.
        bool noteShown = fromAction;
        Once<TNewPassDialog>([&](TNewPassDialog* d) {
            noteShown = !d->Label4->isHidden();
            // OK can be clicked at once, because the current password fills both edits and they
            // agree.
            d->OKBtn->click();
        });
        EXPECT_TRUE(options->EditDataPassword(password, cipher, fromAction));
        EXPECT_EQ(noteShown, !fromAction);
        EXPECT_EQ(password, QStringLiteral("pw"));
        EXPECT_EQ(cipher, 1);
    }
    // The registration and the hook are global; both are taken back so that later tests start
    // without an options dialog.
    UnregisterShellInterface<IOptionsShell>(options);
    SetShowOptionsDialogHook({});
}
