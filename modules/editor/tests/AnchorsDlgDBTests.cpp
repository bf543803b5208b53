// The anchors dialog over a frame's page and the anchors of other pages:
// adding, the name rule, the list's filters and settings, renaming here and
// in another page.
#include "core/db/ItemServices.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/platform/richtext/RVText.h"
#include "modules/editor/AnchorsDlg.h"
#include "modules/editor/DocAnchors.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include "testing/DialogAnswerer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Works on a database through EditorDBTest. An anchor exists twice, as a checkpoint in the page's
// text and as a row in the database, and the tests check that the dialog keeps the two in step.
class AnchorsDlgDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        // With this off the dialog also lists anchors of other pages, which most tests here rely
        // on. It is set after the base SetUp and reset before the base TearDown.
        Settings::Notes::AnchorsOnlyInCurrent.Set(false);
    }
    void TearDown() override {
        Settings::Notes::AnchorsOnlyInCurrent.Reset();
        EditorDBTest::TearDown();
    }
    // A stored page with named anchors (checkpoints and rows).
    TNote* AnchoredNote(const QString& title, const QStringList& names) {
        // Each name becomes a checkpoint followed by some text, so no two anchors share a position
        // and their order in the document is the order of names.
        TRVParaData p;
        for (const QString& n : names) {
            p.Items.push_back(Checkpoint(n));
            p.Items.push_back(Text(n + QStringLiteral(" text ")));
        }
        TNote* note = StoredNote(title, {Rtf({Block(p)})});
        TNoteTab* tab = note->Tabs().Get(0);
        // The text alone makes no anchor rows, so they are added by hand under the same names. The
        // list and the tab are both marked as changed before the tab is stored.
        for (const QString& n : names) tab->GetAnchors().AddNew()->SetName(n);
        tab->GetAnchors().SetModified(true);
        tab->SetModified(true);
        tab->Store(false);
        return note;
    }
    // Filtered rows stay in the tree and are merely hidden, so the visible list is found by asking
    // each row. The names come in the order shown.
    QStringList Rows(TAnchorsDialog& d, bool visibleOnly = true) {
        QStringList out;
        for (int i = 0; i < d.AnchorsVT->topLevelItemCount(); ++i)
            if (!visibleOnly || !d.AnchorsVT->topLevelItem(i)->isHidden()) out << d.AnchorsVT->topLevelItem(i)->text(0);
        return out;
    }
    // Finds hidden rows as well and returns null for an unknown name, so a test that is not sure
    // of the row must check the result before using it.
    QTreeWidgetItem* Row(TAnchorsDialog& d, const QString& name) {
        for (int i = 0; i < d.AnchorsVT->topLevelItemCount(); ++i)
            if (d.AnchorsVT->topLevelItem(i)->text(0) == name) return d.AnchorsVT->topLevelItem(i);
        return nullptr;
    }
};

TEST_F(AnchorsDlgDBTest, addingAnExistingNameMovesTheAnchorToTheCaretAndTheSaveGivesANewId) {
    TNote* note = AnchoredNote(QStringLiteral("Here"), {QStringLiteral("spot"), QStringLiteral("other")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // Read before the edit, to compare with the row's id after saving.
    const qint32 oldId = note->Tabs().Get(0)->GetAnchors().Get(0)->idAnchor();
    // characterCount includes the closing paragraph mark, so one less is the last place the caret
    // can take.
    const int end = F->RichViewEdit->document()->characterCount() - 1;
    F->RichViewEdit->SetSelection(end, end);
    TAnchorsDialog d(nullptr, F, note->Tabs().Get(0)->idItem());
    d.show();
    d.NameEd->setText(QStringLiteral("spot"));
    ASSERT_TRUE(d.AddBtn->isEnabled());
    d.AddBtn->click();
    const std::vector<TDocCheckpoint> points = DocCheckpoints(F->RichViewEdit->document());
    // Still two checkpoints: "spot" was taken from its old place and set at the caret, which puts
    // it behind "other".
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].Name, QStringLiteral("spot"));
    // The tag carries the id of the database row, and the moved checkpoint has none until the page
    // is stored.
    EXPECT_TRUE(points[1].Tag.isEmpty());
    F->Store();
    // A new list read from the database shows what was really stored, independent of the page's
    // own list in memory.
    TAnchorList rows(*DB, note->Tabs().Get(0)->idItem());
    rows.Load();
    const qsizetype k = rows.IndexOfAnchor(QStringLiteral("spot"));
    ASSERT_GE(k, 0);
    EXPECT_NE(rows.Get(k)->idAnchor(), oldId);
    EXPECT_EQ(rows.Count(), 2);
}

TEST_F(AnchorsDlgDBTest, theNameRuleTheFilterAndOnlyThisNote) {
    TNote* here = AnchoredNote(QStringLiteral("Here"), {QStringLiteral("alpha"), QStringLiteral("beta")});
    AnchoredNote(QStringLiteral("There"), {QStringLiteral("gamma")});
    TRichEditFrame* F = NewFrame();
    F->Load(here);
    TAnchorsDialog d(nullptr, F, here->Tabs().Get(0)->idItem());
    d.show();
    QStringList all = Rows(d);
    // Sorted because the order of the rows does not matter here.
    all.sort();
    EXPECT_EQ(all, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    EXPECT_FALSE(Row(d, QStringLiteral("gamma"))->text(1).isEmpty()); // another page: its path
    d.NameEd->setText(QStringLiteral("with-hyphen"));
    EXPECT_FALSE(d.AddBtn->isEnabled());
    d.NameEd->setText(QStringLiteral("with blank"));
    // A hyphen bars a name but a blank does not. When an anchor is renamed further down, the blank
    // ends up as an underscore.
    EXPECT_TRUE(d.AddBtn->isEnabled());
    // The filter ignores case and accepts part of a name, so "ALP" leaves just alpha.
    d.FindCB->setText(QStringLiteral("ALP"));
    EXPECT_EQ(Rows(d), QStringList{QStringLiteral("alpha")});
    d.FindCB->clear();
    d.OnlyNoteCB->setChecked(true);
    all = Rows(d);
    all.sort();
    EXPECT_EQ(all, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    // Focusing a row takes its name; one row selected enables go-to.
    d.AnchorsVT->setCurrentItem(Row(d, QStringLiteral("beta")));
    EXPECT_EQ(d.NameEd->text(), QStringLiteral("beta"));
    EXPECT_TRUE(d.GoToBtn->isEnabled());
    d.GoToBtnClick();
    int anchor = 0, caret = 0;
    F->RichViewEdit->GetSelection(anchor, caret);
    // Going to "beta" puts the caret at the second checkpoint of the page.
    EXPECT_EQ(caret, DocCheckpoints(F->RichViewEdit->document())[1].Position);
    d.hide();
    // The tick is looked up in the settings once the dialog has been hidden.
    EXPECT_TRUE(Settings::Notes::AnchorsOnlyInCurrent.Get());
}

TEST_F(AnchorsDlgDBTest, sortPathWidthAndPathVisibilitySurviveAReopenInTheSameDatabase) {
    TNote* here = AnchoredNote(QStringLiteral("Here"), {QStringLiteral("a10"), QStringLiteral("a9"), QStringLiteral("A1")});
    TRichEditFrame* F = NewFrame();
    F->Load(here);
    {
        TAnchorsDialog d(nullptr, F, here->Tabs().Get(0)->idItem());
        d.show();
        d.SortByColumn(0);
        // Numbers inside names are compared as numbers, so a9 comes before a10. Plain text order
        // would put a10 first. A second call for the same column turns the order round.
        EXPECT_EQ(Rows(d), (QStringList{QStringLiteral("A1"), QStringLiteral("a9"), QStringLiteral("a10")}));
        d.SortByColumn(0);
        EXPECT_EQ(Rows(d), (QStringList{QStringLiteral("a10"), QStringLiteral("a9"), QStringLiteral("A1")}));
        // The width is set before the column is hidden. Qt reports a hidden column as 0 wide, so
        // the 200 expected below cannot simply be read from the column when the dialog closes.
        d.AnchorsVT->setColumnWidth(1, 200);
        d.PathMIClick();
        EXPECT_TRUE(d.AnchorsVT->isColumnHidden(1));
        d.hide();
    }
    // -1 stands for the first column in descending order, the state after the second
    // SortByColumn(0).
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("AnchorsSort"), 0), QStringLiteral("-1"));
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("AnchorsPathWidth"), 0), QStringLiteral("200"));
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("AnchorsHidePath"), 0), QStringLiteral("1"));
    TAnchorsDialog again(nullptr, F, here->Tabs().Get(0)->idItem());
    again.show();
    EXPECT_EQ(again.FSortBy, -1);
    EXPECT_EQ(again.FPathWidth, 200);
    EXPECT_TRUE(again.AnchorsVT->isColumnHidden(1));
    EXPECT_FALSE(again.PathMI->isChecked());
    again.PathMIClick();
    again.hide();
    // A visible path is the normal state and is kept as an empty parameter rather than as a second
    // value.
    EXPECT_TRUE(ReadParam2(*DB, QStringLiteral("AnchorsHidePath"), 0).isEmpty());
}

TEST_F(AnchorsDlgDBTest, renamingAnAnchorOfAnotherPageRewritesThatPagesTextAndStamp) {
    TNote* here = AnchoredNote(QStringLiteral("Here"), {QStringLiteral("local")});
    TNote* there = AnchoredNote(QStringLiteral("There"), {QStringLiteral("remote")});
    const qint64 page = there->Tabs().Get(0)->idItem();
    // Taken before the rename, to compare with the stamp in the database afterwards.
    const TDateTime before = there->Tabs().Get(0)->LastChanged();
    TRichEditFrame* F = NewFrame();
    F->Load(here);
    TAnchorsDialog d(nullptr, F, here->Tabs().Get(0)->idItem());
    d.show();
    d.AnchorsVT->setCurrentItem(Row(d, QStringLiteral("remote")));
    TDialogAnswerer dialogs;
    // The rename asks for the name in a dialog and waits for it, so the answer is lined up before
    // the click.
    dialogs.AnswerText(QStringLiteral("far away"));
    d.RenameBtnClick();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::InputText);
    EXPECT_EQ(dialogs.Calls[0].Start, QStringLiteral("remote"));
    // The blank in "far away" is stored as an underscore, in the row here and in the checkpoint of
    // the page's text below.
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Name from AnchorFullView where idParent=:P0"), page),
              QStringLiteral("far_away"));
    TRVContent stored;
    ASSERT_TRUE(RVLoadRtf(StoredRtf(page), stored));
    EXPECT_EQ(stored.Body[0].Para.Items[0].Name, QStringLiteral("far_away"));
    EXPECT_GT(double(DB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from NoteTabFullView where "
                                                            "idNoteTab=:P0"),
                                             page)),
              double(before));
    // The list in the open dialog has to show the new name without being opened again.
    ASSERT_NE(Row(d, QStringLiteral("far_away")), nullptr);

    // The current page's anchor: renamed in the document and stored.
    d.AnchorsVT->setCurrentItem(Row(d, QStringLiteral("local")));
    dialogs.AnswerText(QStringLiteral("nearby"));
    d.RenameBtnClick();
    EXPECT_EQ(DocCheckpoints(F->RichViewEdit->document())[0].Name, QStringLiteral("nearby"));
    TAnchorList rows(*DB, here->Tabs().Get(0)->idItem());
    rows.Load();
    EXPECT_GE(rows.IndexOfAnchor(QStringLiteral("nearby")), 0);
}

TEST_F(AnchorsDlgDBTest, renamingRewritesTheLinkTextsThatShowedTheOldName) {
    TNote* here = AnchoredNote(QStringLiteral("Here"), {QStringLiteral("local")});
    TNote* there = AnchoredNote(QStringLiteral("There"), {QStringLiteral("remote")});
    // The link as the program itself writes it for this anchor, so that the page built below
    // really points to "remote".
    const QString link = there->Tabs().Get(0)->GetAnchors().Get(0)->GetLink();
    // A page as the program's earlier versions stored links in RTF.
    const QByteArray page = "{\\rtf1\\ansi See {\\field{\\*\\fldinst HYPERLINK \"" + link.toUtf8() +
                            "\"}{\\fldrslt \\plain \\f0 remote}}\\par}";
    // This page is neither the one in the editor nor the one that holds the anchor, so the rename
    // has to reach it through the database. Its link shows the anchor's old name, which is the
    // text to be replaced.
    TNote* linker = StoredNote(QStringLiteral("Linker"), {page});
    const qint64 linkerPage = linker->Tabs().Get(0)->idItem();
    TRichEditFrame* F = NewFrame();
    F->Load(here);
    TAnchorsDialog d(nullptr, F, here->Tabs().Get(0)->idItem());
    d.show();
    d.AnchorsVT->setCurrentItem(Row(d, QStringLiteral("remote")));
    TDialogAnswerer dialogs;
    dialogs.AnswerText(QStringLiteral("renamed"));
    d.RenameBtnClick();
    TRVContent stored;
    ASSERT_TRUE(RVLoadRtf(StoredRtf(linkerPage), stored));
    // Only the text of the link changes and "See " stays. trimmed() takes off the paragraph end.
    EXPECT_EQ(RVSaveText(stored).trimmed(), QStringLiteral("See renamed"));
}

TEST_F(AnchorsDlgDBTest, renamingInAPageWhoseTextCannotBeReadChangesOnlyTheDatabase) {
    TNote* here = AnchoredNote(QStringLiteral("Here"), {QStringLiteral("local")});
    TNote* there = AnchoredNote(QStringLiteral("There"), {QStringLiteral("remote")});
    const qint64 page = there->Tabs().Get(0)->idItem();
    const QByteArray damaged = QByteArray("VXRT") + QByteArray(30, '\x01');
    {
        TNoteTab* tab = there->Tabs().Get(0);
        // Cleared first, so the stored text is exactly the 34 bytes of the damaged block with no
        // rest of the old page behind them.
        tab->FormatedText().Clear();
        tab->FormatedText().Write(damaged.constData(), damaged.size());
        tab->SetModified(true);
        tab->Store(false);
    }
    TRichEditFrame* F = NewFrame();
    F->Load(here);
    TAnchorsDialog d(nullptr, F, here->Tabs().Get(0)->idItem());
    d.show();
    d.AnchorsVT->setCurrentItem(Row(d, QStringLiteral("remote")));
    TDialogAnswerer dialogs;
    dialogs.AnswerText(QStringLiteral("renamed"));
    d.RenameBtnClick();
    // Text that cannot be loaded must not be written back, so it stays the same byte for byte
    // while the row takes the new name.
    EXPECT_EQ(StoredRtf(page), damaged);
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Name from AnchorFullView where idParent=:P0"), page),
              QStringLiteral("renamed"));
}

TEST_F(AnchorsDlgDBTest, deletingRemovesCheckpointsHereAndRowsElsewhere) {
    TNote* here = AnchoredNote(QStringLiteral("Here"), {QStringLiteral("local")});
    TNote* there = AnchoredNote(QStringLiteral("There"), {QStringLiteral("remote")});
    TRichEditFrame* F = NewFrame();
    F->Load(here);
    TAnchorsDialog d(nullptr, F, here->Tabs().Get(0)->idItem());
    d.show();
    Row(d, QStringLiteral("local"))->setSelected(true);
    Row(d, QStringLiteral("remote"))->setSelected(true);
    // NoUpdate moves the current row without touching the selection. An ordinary setCurrentItem
    // could reduce it to one row, and the test needs both.
    d.AnchorsVT->setCurrentItem(Row(d, QStringLiteral("remote")), 0, QItemSelectionModel::NoUpdate);
    d.DeleteBtnClick();
    // The anchor of the open page is removed from the document in the editor, that of the other
    // page from its rows in the database.
    EXPECT_TRUE(DocCheckpoints(F->RichViewEdit->document()).empty());
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from AnchorFullView where idParent=:P0"),
                                   there->Tabs().Get(0)->idItem()),
              0);
    EXPECT_TRUE(d.NameEd->text().isEmpty());
    EXPECT_EQ(d.CancelBtn->text(), GetLangStr(41));
}

TEST_F(AnchorsDlgDBTest, thePathColumnNamesTheTreeWhenThereAreSeveralAndARefillKeepsTheFocusedRow) {
    TNote* here = AnchoredNote(QStringLiteral("Here"), {QStringLiteral("local")});
    AnchoredNote(QStringLiteral("There"), {QStringLiteral("remote"), QStringLiteral("second")});
    TRichEditFrame* F = NewFrame();
    F->Load(here);
    {
        TAnchorsDialog d(nullptr, F, here->Tabs().Get(0)->idItem());
        d.show();
        // One tree: the note's path from the root, the page's name, closed by one backslash.
        EXPECT_EQ(Row(d, QStringLiteral("remote"))->text(1), QStringLiteral("\\There\\Page 1\\"));
        d.AnchorsVT->setCurrentItem(Row(d, QStringLiteral("remote")));
        // An "e" occurs in "remote" and "second" but not in "local", so the focused row passes the
        // filter and must still be the current one after the refill.
        d.FindCB->setText(QStringLiteral("e")); // refills the list
        ASSERT_NE(d.AnchorsVT->currentItem(), nullptr);
        EXPECT_EQ(d.AnchorsVT->currentItem()->text(0), QStringLiteral("remote"));
        d.hide();
    }
    // With a second tree the path needs the tree's name to be clear, so it now begins with "Work".
    // The insert comes before the new dialog is built, and the expected text below is that
    // dialog's.
    Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                        "values (%1, 1, -1, -1, 'Home')")
             .arg(NewItemID(itNoteTree)));
    TAnchorsDialog d(nullptr, F, here->Tabs().Get(0)->idItem());
    d.show();
    EXPECT_EQ(Row(d, QStringLiteral("remote"))->text(1), QStringLiteral("Work\\There\\Page 1\\"));
    d.hide();
}

TEST_F(AnchorsDlgDBTest, theInsertAnchorCommandStoresThePageSoAddedAndDeletedAnchorsAreRowsAtOnce) {
    TNote* note = AnchoredNote(QStringLiteral("Here"), {QStringLiteral("old")});
    const qint64 page = note->Tabs().Get(0)->idItem();
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // Each showing of the dialog does one thing: remove "old", then add "fresh".
    auto Run = [&](const std::function<void(TAnchorsDialog&)>& Act) {
        bool shown = false;
        // On the heap because it is disposed of inside its own timeout handler. deleteLater waits
        // until that handler has returned.
        auto* poll = new QTimer;
        poll->setInterval(0);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* d = dynamic_cast<TAnchorsDialog*>(QApplication::activeModalWidget());
            // Until the dialog is up there is no active modal window of this type, and the timer
            // simply tries again.
            if (!d || !d->isVisible()) return;
            // Stopped before Act runs, so events handled during Act cannot start it a second time.
            poll->stop();
            poll->deleteLater();
            shown = true;
            Act(*d);
            // Closes the dialog if Act left it open, since InsAnchorExecute would otherwise wait
            // forever.
            if (d->isVisible()) d->reject();
        });
        poll->start();
        F->InsAnchorExecute();
        EXPECT_TRUE(shown);
    };
    Run([&](TAnchorsDialog& d) {
        // A failed ASSERT leaves just this lambda. Run still closes the dialog, so the test fails
        // without hanging.
        ASSERT_NE(Row(d, QStringLiteral("old")), nullptr);
        Row(d, QStringLiteral("old"))->setSelected(true);
        d.AnchorsVT->setCurrentItem(Row(d, QStringLiteral("old")));
        d.DeleteBtnClick();
    });
    const QString Count = QStringLiteral("select count(*) from AnchorFullView where idParent=:P0");
    // The test itself never calls Store here, so the missing row shows that the command stored the
    // page.
    EXPECT_EQ(DB->ReadFieldAsInt64(Count, page), 0);
    Run([&](TAnchorsDialog& d) {
        d.NameEd->setText(QStringLiteral("fresh"));
        d.AddBtn->click();
    });
    EXPECT_EQ(DB->ReadFieldAsInt64(Count, page), 1);
    // Shown again, the page's checkpoint carries the new row's id.
    const std::vector<TDocCheckpoint> points = DocCheckpoints(F->RichViewEdit->document());
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].Name, QStringLiteral("fresh"));
    // The tag is the row's id written as text, so it is turned into a number for the comparison.
    EXPECT_EQ(points[0].Tag.toLongLong(),
              DB->ReadFieldAsInt64(QStringLiteral("select idAnchor from AnchorFullView where idParent=:P0"), page));
}

} // namespace
