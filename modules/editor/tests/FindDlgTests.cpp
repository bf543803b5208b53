// The find and replace dialog offscreen: buttons follow the find text, the
// selected-leaf scope forces its option, choices come back on the next
// show, the history keeps one entry per text, and the date-time insertion;
// also the capitals rule of combo boxes.
#include "core/settings/SettingsItems.h"
#include "core/utils/FileUtils.h"
#include "modules/editor/FindDlg.h"
#include "core/utils/DateTime.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/forms/DateTimeDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include <QListWidget>
#include "ui/foundation/markup/EditHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include "testing/QTestChecks.h"
#include <gtest/gtest.h>

namespace {

class FindDlgTest : public ::testing::Test {
protected:
    // The dialog keeps its choices in these settings, which outlive it, so each test starts from
    // the same state: 0 stands for AllRB in the scope and for OptionsRB[0] in the options.
    void SetUp() override {
        Settings::Notes::FindScope.Set(0);
        Settings::Notes::FindOptions.Set(0);
        Settings::Notes::FindSubNotes.Set(false);
    }
};

TEST_F(FindDlgTest, anEmptyFindTextDisablesEveryActionAndF3DoesNothing) {
    TFindDialog D;
    D.show();
    int finds = 0;
    D.FOnFind = [&](QObject*) { ++finds; };
    D.FindCB->setEditText(QString());
    for (QPushButton* b : {D.FindBtn, D.FindPrevBtn, D.ReplaceBtn, D.ReplaceAllBtn}) EXPECT_FALSE(b->isEnabled());
    // FormKeyDown reports whether it used the key. With no text to find F3 is refused and the
    // handler is not called; with "word" in the box the same key counts as a forward find.
    EXPECT_FALSE(D.FormKeyDown(Qt::Key_F3));
    EXPECT_EQ(finds, 0);
    D.FindCB->setEditText(QStringLiteral("word"));
    for (QPushButton* b : {D.FindBtn, D.FindPrevBtn, D.ReplaceBtn, D.ReplaceAllBtn}) EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(D.FormKeyDown(Qt::Key_F3));
    EXPECT_EQ(finds, 1);
    EXPECT_TRUE(D.FDown);
    EXPECT_EQ(D.FFindMethod, fmFind);
    // The buttons say what they ask for.
    struct Case {
        QPushButton* button;
        TFindMethod method;
        bool down;
    } cases[] = {{D.FindPrevBtn, fmFind, false}, {D.ReplaceBtn, fmReplace, true}, {D.ReplaceAllBtn, fmReplaceAll, true}};
    // FindBtnClick derives method and direction from the button it is given. FindPrevBtn comes
    // first and leaves FDown false, so the replace buttons also show that the direction is set
    // anew on each click.
    for (const Case& c : cases) {
        D.FindBtnClick(c.button);
        EXPECT_EQ(D.FFindMethod, c.method);
        EXPECT_EQ(D.FDown, c.down);
    }
    // The replace tab shows the replace controls instead of find-previous.
    D.SearchTC->setCurrentIndex(1);
    // isVisible is true only while the dialog itself is on screen, so these checks depend on the
    // show at the start.
    EXPECT_TRUE(D.ReplaceBtn->isVisible());
    EXPECT_FALSE(D.FindPrevBtn->isVisible());
    D.SearchTC->setCurrentIndex(0);
    EXPECT_FALSE(D.ReplaceCB->isVisible());
    EXPECT_TRUE(D.FindPrevBtn->isVisible());
}

TEST_F(FindDlgTest, theSelectedLeafScopeForcesTheSecondOption) {
    TFindDialog D;
    D.show();
    // The last option is chosen first, so that the scope has a choice to move away from.
    D.OptionsRB[3]->setChecked(true);
    // Cleared after the option change, so that a true value below can only come from the scope
    // button.
    D.FModified = false;
    D.SelLeafRB->setChecked(true);
    EXPECT_TRUE(D.FModified);
    EXPECT_TRUE(D.OptionsRB[1]->isChecked());
    for (int i : {0, 2, 3}) EXPECT_FALSE(D.OptionsRB[i]->isEnabled()) << i;
    D.AllRB->setChecked(true);
    for (int i : {0, 2, 3}) EXPECT_TRUE(D.OptionsRB[i]->isEnabled()) << i;
}

TEST_F(FindDlgTest, choicesComeBackOnTheNextShowAndAStoredZeroLeavesAll) {
    {
        // The inner block destroys this dialog before the next one is made, so whatever the second
        // shows was kept outside the first.
        TFindDialog D;
        D.show();
        EXPECT_TRUE(D.AllRB->isChecked());
        EXPECT_TRUE(D.OptionsRB[0]->isChecked());
        D.SelectedRB->setChecked(true);
        D.SubNotesCB->setChecked(true);
        D.OptionsRB[2]->setChecked(true);
        D.ReplaceCB->setEditText(QStringLiteral("with this"));
        bool hidden = false;
        D.FOnHidden = [&](QObject*) { hidden = true; };
        D.FOnFindStr = QStringLiteral("last");
        // Cancel closes the dialog but does not discard the choices: they are stored all the same,
        // FOnHidden runs and FOnFindStr is emptied.
        D.CancelBtnClick();
        EXPECT_TRUE(hidden);
        EXPECT_TRUE(D.FOnFindStr.isEmpty());
    }
    // The scope is stored as a number, 2 for SelectedRB, and the option as the index of its
    // button, here OptionsRB[2].
    EXPECT_EQ(Settings::Notes::FindScope.Get(), 2);
    EXPECT_EQ(Settings::Notes::FindOptions.Get(), 2);
    EXPECT_TRUE(Settings::Notes::FindSubNotes.Get());
    TFindDialog E;
    E.show();
    EXPECT_TRUE(E.SelectedRB->isChecked());
    EXPECT_TRUE(E.SubNotesCB->isChecked());
    EXPECT_TRUE(E.OptionsRB[2]->isChecked());
    EXPECT_EQ(E.ReplaceCB->currentText(), QStringLiteral("with this"));
}

TEST_F(FindDlgTest, searchingTheSameTextTwiceKeepsOneHistoryEntryAtTheTop) {
    TFindDialog D;
    D.show();
    // The history goes from alpha to beta, alpha; the third search moves alpha back to the top
    // instead of adding it, and the fourth finds it there already.
    for (const char* t : {"alpha", "beta", "alpha", "alpha"}) {
        D.FindCB->setEditText(QString::fromLatin1(t));
        D.FindBtnClick(D.FindBtn);
    }
    ASSERT_EQ(D.FindCB->count(), 2);
    EXPECT_EQ(D.FindCB->itemText(0), QStringLiteral("alpha"));
    EXPECT_EQ(D.FindCB->itemText(1), QStringLiteral("beta"));
    EXPECT_EQ(D.FindCB->currentText(), QStringLiteral("alpha"));
}

TEST_F(FindDlgTest, theDateTimeGoesIntoTheFocusedBoxOverItsSelectionAndACancelChangesNothing) {
    // One moment for every text, the first format the default.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 12, 16, 10, 0, 0));
    // This setting outlives the test, so its value is kept here and put back at the end.
    const int savedDefault = UIValues::Formats::LastDateTimeFormat.Get();
    UIValues::Formats::LastDateTimeFormat.Set(0);
    // The format dialog: the first time the second entry chosen, then Cancel.
    int shown = 0;
    QString listedDefault, chosen;
    const std::function<void(TDateTimeDialog*)> answer = [&](TDateTimeDialog* d) {
        ++shown;
        if (shown == 1) {
            listedDefault = d->FormatsLB->item(d->DefaultIndex())->text();
            d->FormatsLB->setCurrentRow(1);
            // Setting the row from code is not a click, so the click handler is called directly.
            d->FormatsLBClick();
            chosen = d->FormatsLB->item(1)->text();
            d->OKBtn->click();
        } else {
            d->CancelBtn->click();
        }
    };
    TFindDialog D;
    D.show();
    D.activateWindow();
    QApplication::setActiveWindow(&D);
    D.FindCB->setEditText(QStringLiteral("on XX now"));
    D.FindCB->lineEdit()->setFocus();
    // The text goes into the box that has the focus, which may arrive only after events are
    // processed.
    QTRY_VERIFY(D.FindCB->lineEdit()->hasFocus());
    // Without the dialog: the default format.
    D.FindCB->lineEdit()->setSelection(3, 2);
    D.InsDateTimeExecute(D.InsDateTime);
    const QString text = D.FindCB->currentText();
    ASSERT_TRUE(text.startsWith(QStringLiteral("on ")) && text.endsWith(QStringLiteral(" now"))) << text.toStdString();
    // "on " takes 3 characters and " now" takes 4, so the inserted text is the whole less 7: a
    // text of 17 characters holds 10 inserted ones, from position 3.
    const QString inserted = text.mid(3, text.size() - 7);
    EXPECT_FALSE(inserted.isEmpty());
    EXPECT_NE(inserted, QStringLiteral("XX"));
    // With the dialog: the entry chosen, in place of the selection.
    auto handled = vexauitest::Once<TDateTimeDialog>(answer);
    // Selects exactly what the first insertion put in, so the second one has to replace it and not
    // add to it.
    D.FindCB->lineEdit()->setSelection(3, int(inserted.size()));
    D.InsDateTimeExecute(D.InsDateTimeDialog);
    ASSERT_TRUE(*handled);
    EXPECT_TRUE(listedDefault.startsWith(inserted)) << "the default entry is the text inserted without the dialog";
    EXPECT_EQ(D.FindCB->currentText(), QStringLiteral("on ") + chosen + QStringLiteral(" now"));
    // Cancel changes nothing.
    const QString before = D.FindCB->currentText();
    // The dialog took the focus: back to the find box.
    D.activateWindow();
    QApplication::setActiveWindow(&D);
    D.FindCB->lineEdit()->setFocus();
    QTRY_VERIFY(D.FindCB->lineEdit()->hasFocus());
    handled = vexauitest::Once<TDateTimeDialog>(answer);
    // "on" is selected, so an insertion in spite of Cancel would overwrite it and show up in the
    // comparison.
    D.FindCB->lineEdit()->setSelection(0, 2);
    D.InsDateTimeExecute(D.InsDateTimeDialog);
    EXPECT_TRUE(*handled);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(D.FindCB->currentText(), before);
    UIValues::Formats::LastDateTimeFormat.Set(savedDefault);
    TDateTime::ReleaseClockForTesting();
}

} // namespace

namespace {

TEST(AutoCapitalizeComboKeyTest, theComboBoxTextFollowsTheSingleLineRule) {
    QComboBox box;
    box.setEditable(true);
    // A capital is due at the start, where blanks alone still count as the start, and after a full
    // stop followed by a space. "Done." without the space does not qualify, and a digit has no
    // capital, so it reports no change.
    struct Case {
        const char* text;
        QChar key, expected;
        bool changed;
    } cases[] = {{"", u'a', u'A', true}, {"Done. ", u'n', u'N', true}, {"Done.", u'n', u'n', false},
                 {"   ", u'x', u'X', true}, {"word ", u'x', u'x', false}, {"Done. ", u'7', u'7', false}};
    for (const Case& c : cases) {
        box.setEditText(QString::fromLatin1(c.text));
        box.lineEdit()->setCursorPosition(int(box.currentText().size()));
        // The key is passed by reference and altered in place, so the call works on a copy and the
        // table stays as it is.
        QChar key = c.key;
        EXPECT_EQ(AutoCapitalizeComboKey(&box, key), c.changed) << c.text;
        EXPECT_EQ(key, c.expected) << c.text;
    }
}

TEST_F(FindDlgTest, theDateTimeCommandsTakeTheUsersShortcutsWhenShortcutsAreOn) {
    TShortCutSettings saved = ShortCutSettings();
    TShortCutSettings on;
    on.Enabled = true;
    // The value is the key code with its modifier flags, stored as decimal text. Only InsDateTime
    // has an entry here, so InsDateTimeDialog must stay without a shortcut.
    on.Values.insert(QStringLiteral("199"), QString::number(scCtrl | scShift | 'D'));
    SetShortCutSettings(on);
    TFindDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.InsDateTime->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    EXPECT_TRUE(dialog.InsDateTimeDialog->shortcut().isEmpty());
    dialog.hide();
    // The entry stays in Values, so only the switch can explain the empty shortcut after the next
    // show.
    on.Enabled = false;
    SetShortCutSettings(on);
    dialog.show();
    EXPECT_TRUE(dialog.InsDateTime->shortcut().isEmpty());
    dialog.hide();
    // The shortcut settings are shared by the whole program, so the saved ones go back.
    SetShortCutSettings(saved);
}

} // namespace
