// The saved-subjects dialog on an offscreen window: pinning moves, adding
// and cancelling, the "do not record" question, the delete focus rules,
// Enter in the cell editor, what OK writes; the date and time prompt.
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/DateTimeInputDlg.h"
#include "mail/messages/ManageSubjDlg.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The mail settings are static and outlive each dialog, so the fixture clears them after every
// test. Otherwise the lists one test leaves behind would be the rows the next one opens with.
class ComposerSubjects : public ::testing::Test {
protected:
    void SetUp() override { vexatest::UseEnglishTexts(); }
    void TearDown() override {
        Settings::Mail::MailSubject = QStringList();
        Settings::Mail::MailPinnedSubject = QStringList();
        Settings::Mail::DontSaveSubjects.Reset();
    }
    // Call it before constructing the dialog, which takes its rows from these two lists when it
    // opens. Pinned subjects come first, so with P1, P2 and R1 the row indexes are 0, 1 and 2.
    static void Fill(const QStringList& Pinned, const QStringList& Recent) {
        Settings::Mail::MailPinnedSubject = Pinned;
        Settings::Mail::MailSubject = Recent;
    }
    // The rows as "text" for unpinned and "+text" for pinned ones.
    static QStringList Rows(TManageSubjectsDialog& D) {
        QStringList Out;
        for (int I = 0; I < D.SubjectsVT->topLevelItemCount(); ++I) {
            QTreeWidgetItem* R = D.SubjectsVT->topLevelItem(I);
            Out << (R->checkState(0) == Qt::Checked ? QStringLiteral("+") : QString()) + R->text(1);
        }
        return Out;
    }
    // Row is the index before the change. Toggling the box can move the row at once, so afterwards
    // the same index may hold another subject.
    static void Check(TManageSubjectsDialog& D, int Row, bool On) {
        D.SubjectsVT->topLevelItem(Row)->setCheckState(0, On ? Qt::Checked : Qt::Unchecked);
    }
    // Gives an empty string when there is no current row, so a comparison fails with a readable
    // message and no null item is dereferenced.
    static QString Current(TManageSubjectsDialog& D) {
        return D.SubjectsVT->currentItem() ? D.SubjectsVT->currentItem()->text(1) : QString();
    }
    // Selects exactly the given rows and makes the first one listed current. The list must not be
    // empty, since its first element is dereferenced.
    static void SelectRows(TManageSubjectsDialog& D, std::initializer_list<int> Rows) {
        D.SubjectsVT->clearSelection();
        for (int R : Rows)
            D.SubjectsVT->topLevelItem(R)->setSelected(true);
        // NoUpdate moves only the current item. The default selection command would replace the
        // selection just built, and a test for several rows would then run on one.
        D.SubjectsVT->setCurrentItem(D.SubjectsVT->topLevelItem(*Rows.begin()), 1,
                                     QItemSelectionModel::NoUpdate);
    }
    // Sends only the press, straight to W and before returning, whichever widget has the focus.
    // sendEvent takes no ownership, so the event can live on the stack.
    static void Key(QWidget* W, int K) {
        QKeyEvent Press(QEvent::KeyPress, K, Qt::NoModifier);
        QApplication::sendEvent(W, &Press);
    }
};

TEST_F(ComposerSubjects, theDialogOpensWithPinnedThenRecentAndItsTexts) {
    Fill({QStringLiteral("P1"), QStringLiteral("P2")}, {QStringLiteral("R1")});
    Settings::Mail::DontSaveSubjects = true;
    TManageSubjectsDialog D(nullptr);
    EXPECT_EQ(Rows(D), (QStringList{QStringLiteral("+P1"), QStringLiteral("+P2"), QStringLiteral("R1")}));
    // The texts are held without their pin marks in one list, in the order in which the rows open.
    // The row data tested further down are indexes into this list.
    EXPECT_EQ(D.FAllSubjects,
              (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("R1")}));
    EXPECT_EQ(D.windowTitle(), GetLangStr(6233));
    EXPECT_EQ(D.SubjectsVT->headerItem()->text(0), GetLangStr(6236));
    EXPECT_EQ(D.SubjectsVT->headerItem()->text(1), GetLangStr(1902));
    EXPECT_EQ(D.DontSaveCB->text(), GetLangStr(6234));
    EXPECT_TRUE(D.DontSaveCB->isChecked());
    EXPECT_GE(D.minimumWidth(), 300);
    EXPECT_GE(D.minimumHeight(), 300);
    EXPECT_EQ(D.Add->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(D.Rename->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(D.Delete->shortcut(), QKeySequence(Qt::Key_Delete));
}

TEST_F(ComposerSubjects, pinningMovesRowsAsATable) {
    // Row counts over pinned and recent together, before the change. In the first case 0 and 1 are
    // P1 and P2, 2 is R1, and so 3 is R2.
    const struct {
        QStringList Pinned, Recent;
        int Row;
        bool On;
        QStringList After;
    } Cases[] = {
        // Pinned from the middle of the unpinned rows: under the last pinned one.
        {{QStringLiteral("P1"), QStringLiteral("P2")},
         {QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3")},
         3,
         true,
         {QStringLiteral("+P1"), QStringLiteral("+P2"), QStringLiteral("+R2"), QStringLiteral("R1"),
          QStringLiteral("R3")}},
        // Unpinned: under the last pinned row left, heading the unpinned ones.
        {{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")},
         {QStringLiteral("R1")},
         0,
         false,
         {QStringLiteral("+P2"), QStringLiteral("+P3"), QStringLiteral("P1"), QStringLiteral("R1")}},
        // The first pin goes to the top.
        {{},
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
         2,
         true,
         {QStringLiteral("+C"), QStringLiteral("A"), QStringLiteral("B")}},
        // The last pin taken off stays where it is.
        {{QStringLiteral("P1")},
         {QStringLiteral("R1")},
         0,
         false,
         {QStringLiteral("P1"), QStringLiteral("R1")}},
    };
    for (const auto& C : Cases) {
        Fill(C.Pinned, C.Recent);
        TManageSubjectsDialog D(nullptr);
        // Read before toggling because the index goes stale: in the first case R2 moves from row 3
        // to row 2, and row 3 then holds R1.
        const QString Moved = D.SubjectsVT->topLevelItem(C.Row)->text(1);
        Check(D, C.Row, C.On);
        // The expected rows are added to the message because all cases share this line, and they
        // tell which one failed.
        EXPECT_EQ(Rows(D), C.After) << C.After.join(u',').toStdString();
        // The changed row is the one selected.
        ASSERT_EQ(D.SubjectsVT->selectedItems().size(), 1);
        EXPECT_EQ(D.SubjectsVT->selectedItems().first()->text(1), Moved);
    }
}

TEST_F(ComposerSubjects, aNewRowIsPinnedCancellingRemovesItAndEnterOnlyEndsTheEdit) {
    Fill({}, {QStringLiteral("R1"), QStringLiteral("R2")});
    TManageSubjectsDialog D(nullptr);
    D.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&D));
    D.AddExecute();
    ASSERT_TRUE(D.Editing());
    EXPECT_FALSE(D.Add->isEnabled()) << "nothing else while a row is edited";
    EXPECT_EQ(Rows(D).first(), QStringLiteral("+"));
    // -1 marks a row that has no entry in FAllSubjects yet. It gets a real index only once its
    // text is accepted.
    EXPECT_EQ(D.RowData(D.SubjectsVT->topLevelItem(0)), -1);
    // Escape in the editor cancels the new row and leaves the dialog open.
    Key(D.FEditor, Qt::Key_Escape);
    // Lets events still queued after the key run before the rows are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(D), (QStringList{QStringLiteral("R1"), QStringLiteral("R2")}));
    EXPECT_EQ(Current(D), QStringLiteral("R1"));
    EXPECT_TRUE(D.isVisible());
    // 0 is also the result of a dialog that was never closed, so this only rules out acceptance.
    // The visibility check before it is what shows the dialog stayed open.
    EXPECT_EQ(D.result(), 0);
    // Typed and accepted with Enter: the row stays, the dialog too.
    D.AddExecute();
    ASSERT_TRUE(D.Editing());
    // The cast gives null if the editor is gone or is no line edit, and the assertion then ends
    // the test before the pointer is used.
    auto* Line = qobject_cast<QLineEdit*>(D.FEditor.data());
    ASSERT_TRUE(Line);
    Line->setText(QStringLiteral("New one"));
    Key(Line, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(D.isVisible()) << "Enter in the editor does not close the dialog";
    EXPECT_FALSE(D.Editing());
    EXPECT_EQ(Rows(D), (QStringList{QStringLiteral("+New one"), QStringLiteral("R1"), QStringLiteral("R2")}));
    // The new text went to the end of the list, after R1 at 0 and R2 at 1, although its row is
    // shown on top. Row position and entry index are therefore different things.
    EXPECT_EQ(D.RowData(D.SubjectsVT->topLevelItem(0)), 2);
    EXPECT_EQ(D.FAllSubjects.value(2), QStringLiteral("New one"));
    // Renaming writes the text over its entry.
    D.SubjectsVT->setCurrentItem(D.SubjectsVT->topLevelItem(1));
    D.RenameExecute();
    // Fetched again because each edit has its own editor; the earlier pointer belongs to an edit
    // that has ended.
    Line = qobject_cast<QLineEdit*>(D.FEditor.data());
    ASSERT_TRUE(Line);
    Line->setText(QStringLiteral("R1 renamed"));
    D.EndEdit();
    // R1 now stands in row 1 but still owns entry 0, so the rename must be looked for there.
    EXPECT_EQ(D.FAllSubjects.value(0), QStringLiteral("R1 renamed"));
    // Enter outside the editor is OK.
    D.SubjectsVT->setFocus();
    Key(&D, Qt::Key_Return);
    EXPECT_EQ(D.result(), int(QDialog::Accepted));
    EXPECT_EQ(Settings::Mail::MailPinnedSubject.Get(), QStringList{QStringLiteral("New one")});
    EXPECT_EQ(Settings::Mail::MailSubject.Get(),
              (QStringList{QStringLiteral("R1 renamed"), QStringLiteral("R2")}));
}

TEST_F(ComposerSubjects, notRecordingAskedWithNoKeepsTheRowsAndOKWritesTenRecentAtMost) {
    QStringList Recent;
    // Twelve recent subjects exceed the ten that are written, and with the pinned one they make 13
    // rows.
    for (int I = 0; I < 12; ++I)
        Recent << QStringLiteral("R%1").arg(I);
    Fill({QStringLiteral("P")}, Recent);
    {
        TManageSubjectsDialog D(nullptr);
        TPromptAnswerer Answers;
        // Two answers for three clicks: the first and third check the box and ask, the second
        // unchecks it and uses none.
        Answers.AnswerButton(IDNO);
        Answers.AnswerButton(IDNO);
        D.DontSaveCB->click();
        ASSERT_EQ(Answers.Calls().size(), 1);
        EXPECT_EQ(Answers.Calls()[0].Text, GetLangStr(6235));
        EXPECT_EQ(Answers.Calls()[0].Caption, GetLangStr(6237));
        EXPECT_EQ(D.SubjectsVT->topLevelItemCount(), 13);
        // Unchecking asks nothing.
        D.DontSaveCB->click();
        EXPECT_EQ(Answers.Calls().size(), 1);
        D.DontSaveCB->click();
        EXPECT_EQ(Answers.Calls().size(), 2);
        EXPECT_EQ(D.SubjectsVT->topLevelItemCount(), 13);
        D.OKBtnClick();
        // Answering No keeps the rows but does not take back the check mark, so the option is
        // still saved as on.
        EXPECT_TRUE(Settings::Mail::DontSaveSubjects.Get());
        // R0 to R9 are written, while R10 and R11 are dropped although they were still listed. The
        // pinned subject does not count towards the ten.
        EXPECT_EQ(Settings::Mail::MailSubject.Get(), Recent.mid(0, 10));
        EXPECT_EQ(Settings::Mail::MailPinnedSubject.Get(), QStringList{QStringLiteral("P")});
    }
    {
        // Yes deletes the unpinned rows.
        Settings::Mail::DontSaveSubjects = false;
        // Opens on what the block above wrote, P pinned and R0 to R9 recent. The option was put
        // back to false so that a single click checks the box and asks.
        TManageSubjectsDialog D(nullptr);
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDYES);
        D.DontSaveCB->click();
        EXPECT_EQ(Rows(D), QStringList{QStringLiteral("+P")});
        // Cancel leaves the settings as they were.
        D.reject();
        EXPECT_FALSE(Settings::Mail::DontSaveSubjects.Get());
        EXPECT_EQ(Settings::Mail::MailSubject.Get().size(), 10);
    }
}

TEST_F(ComposerSubjects, deletingFocusesTheRowBeforeOrTheNewFirstRow) {
    const QStringList All{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    {
        Fill({}, All);
        TManageSubjectsDialog D(nullptr);
        // Rows 2 and 3 are C and D. Nothing follows them, so the current row falls back to B, just
        // before the first deleted one.
        SelectRows(D, {2, 3});
        D.DeleteExecute();
        EXPECT_EQ(Rows(D), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_EQ(Current(D), QStringLiteral("B")) << "the row before the deleted last rows";
    }
    {
        Fill({}, All);
        TManageSubjectsDialog D(nullptr);
        SelectRows(D, {0});
        D.DeleteExecute();
        EXPECT_EQ(Current(D), QStringLiteral("B")) << "the new first row";
        // Current item and selection are separate in Qt, so both are checked: the row that takes
        // the focus must also be the only one selected.
        ASSERT_EQ(D.SubjectsVT->selectedItems().size(), 1);
        EXPECT_EQ(D.SubjectsVT->selectedItems().first()->text(1), QStringLiteral("B"));
    }
    {
        Fill({}, All);
        TManageSubjectsDialog D(nullptr);
        // Deleting B and C leaves A before the gap, and the row after A, now D at index 1, becomes
        // current.
        SelectRows(D, {1, 2});
        D.DeleteExecute();
        EXPECT_EQ(Rows(D), (QStringList{QStringLiteral("A"), QStringLiteral("D")}));
        EXPECT_EQ(Current(D), QStringLiteral("D")) << "the row after the one before them";
        D.SubjectsVT->clearSelection();
        // clearSelection leaves the current item in place, so this shows that Delete depends on
        // the selection and not on the current row.
        D.UpdateActions();
        EXPECT_FALSE(D.Delete->isEnabled()) << "nothing selected";
    }
}

TEST_F(ComposerSubjects, theDatePromptKeepsTheValueOnCancelAndTakesDayAndTimeOnOK) {
    const TDateTime Start = TDateTime::Encode(2026, 12, 21, 9, 15);
    TDateTime Value = Start;
    QString Caption, Prompt;
    // Registered before the prompt opens, because InputDateTime returns only after the dialog is
    // closed. The handler copies what it reads into locals, which are checked once the dialog is
    // done.
    auto Cancelled = vexauitest::Once<TDateTimeInputDialog>([&](TDateTimeInputDialog* D) {
        Caption = D->windowTitle();
        Prompt = D->TextLbl->text();
        // The date is changed before cancelling, so an unchanged Value proves that the edit was
        // discarded.
        D->DateDTP->setDate(QDate(2027, 1, 5));
        D->CancelBtn->click();
    });
    EXPECT_FALSE(InputDateTime(nullptr, QStringLiteral("When?"), QStringLiteral("Send later"), Value));
    // Ends the test if the handler never ran, since the captured texts would then be empty for the
    // wrong reason.
    ASSERT_TRUE(*Cancelled);
    EXPECT_EQ(Value.Value(), Start.Value());
    EXPECT_EQ(Caption, QStringLiteral("Send later"));
    EXPECT_EQ(Prompt, QStringLiteral("When?"));
    QString Hours, OK, Now;
    QDate Shown;
    auto Accepted = vexauitest::Once<TDateTimeInputDialog>([&](TDateTimeInputDialog* D) {
        // Read before the date is set below. It must be the start date, because the cancelled
        // prompt left Value alone and the same variable is passed in again.
        Shown = D->DateDTP->date();
        Hours = D->TimeDTP->HoursText();
        OK = D->TimeDTP->OKString();
        Now = D->TimeDTP->NowString();
        D->DateDTP->setDate(QDate(2027, 1, 5));
        D->TimeDTP->SetTime(TDateTime::EncodeTime(14, 30, 0, 0));
        D->OKBtn->click();
    });
    EXPECT_TRUE(InputDateTime(nullptr, QStringLiteral("When?"), QStringLiteral("Send later"), Value));
    ASSERT_TRUE(*Accepted);
    EXPECT_EQ(Shown, QDate(2026, 12, 21));
    EXPECT_EQ(Hours, GetLangStr(902));
    EXPECT_EQ(OK, GetLangStr(10));
    EXPECT_EQ(Now, GetLangStr(63));
    // Day and time are joined in floating point, so a small tolerance is allowed here. After
    // Cancel the comparison is exact, because the value must not have been touched.
    EXPECT_NEAR(Value.Value(), TDateTime::Encode(2027, 1, 5, 14, 30).Value(), 1e-6);
}

} // namespace
