// The note properties dialog, run without showing it.
#include "modules/notes/NoteProp.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/tests/NotesFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

class NotePropTest : public NotesFormTest {
protected:
    void SetUp() override {
        NotesFormTest::SetUp();
        // Text 239 packs its menu entries into one string split at the bars. The local-file test
        // relies on this: it expects the first two and no Custom.
        SetLangTexts({{239, QStringLiteral("Public|Private|Custom")}, {897, QStringLiteral("(top)")},
                      {898, QStringLiteral("(none)")}, {3464, QStringLiteral("Users...")}});
    }
};

TEST_F(NotePropTest, silentUseStoresANewNoteWithoutAWindowAndWritesTheStickyState) {
    TNoteList list(*Program);
    TNote* note = list.AddNew();
    note->SetidTree(Tree);
    note->SetTitle(QStringLiteral("Quiet"));
    note->Tabs().AddNew();
    // The last argument asks for the silent run: the note is accepted as if OK had been pressed,
    // and the result is true although nobody answered.
    EXPECT_TRUE(EditNoteProperties(*note, nullptr, nullptr, true));
    // One list: the begin and end of two copies would walk past either.
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(),
                             [](QWidget* w) { return w->isVisible() && dynamic_cast<TNotePropDialog*>(w); }));
    EXPECT_GT(note->idItem(), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='Quiet' and IDNOTETREE=%1").arg(Tree)), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE=%1").arg(note->idItem())), 1);
    // Unchanged, yet written on every OK.
    EXPECT_EQ(Int(QStringLiteral("select STICKY from NOTEUSERDATAVIEW where IDNOTE=%1").arg(note->idItem())), -1);
    // 5 is planted because neither check expects it, so the 0 read back shows that the second
    // silent run wrote the row again.
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set STICKY=5 where IDNOTE=%1").arg(note->idItem()));
    EXPECT_TRUE(EditNoteProperties(*note, nullptr, nullptr, true));
    EXPECT_EQ(Int(QStringLiteral("select STICKY from NOTEUSERDATAVIEW where IDNOTE=%1").arg(note->idItem())), 0);
}

TEST_F(NotePropTest, aParentInAnotherNotebookIsDroppedAndAnAccountRowGivesItsFirstNotebook) {
    const qint32 home = NewTree(QStringLiteral("Home"));
    const qint64 parent = NewNote(QStringLiteral("Parent"));
    const qint64 child = NewNote(QStringLiteral("Child"), Tree, parent);
    TNoteList list(*Program);
    list.Load(QString::number(child));
    TNote* note = list.Get(0);
    TNotePropDialog dialog(*note, nullptr, nullptr);
    // The dialog is never shown here, so the test runs FormShow itself before it reads any
    // control.
    dialog.FormShow();
    EXPECT_EQ(dialog.ChosenTreeID(), Tree);
    EXPECT_EQ(dialog.ParentBtn->text(), QStringLiteral("Parent"));
    // The account row moves on to its first notebook.
    const int account = dialog.ListCB->findData(qint64(-1));
    // The -1 above is the row's data, while findData reports a missing row as index -1. Without
    // this check, setCurrentIndex(-1) would merely clear the choice.
    ASSERT_GE(account, 0);
    dialog.ListCB->setCurrentIndex(account);
    EXPECT_GT(dialog.ListCB->currentData().toLongLong(), 0);
    dialog.ListCB->setCurrentIndex(dialog.ListCB->findData(qint64(home)));
    // The parent lies in Tree, so choosing the other notebook must drop it at once, before OK is
    // pressed.
    EXPECT_EQ(dialog.ParentBtn->text(), QStringLiteral("(none)"));
    ASSERT_TRUE(dialog.OKBtnClick());
    EXPECT_EQ(Int(QStringLiteral("select IDNOTETREE from NOTES where IDNOTE=%1").arg(child)), home);
    // A dropped parent may be stored as null or as 0; coalesce lets both count as none.
    EXPECT_EQ(Int(QStringLiteral("select coalesce(IDPARENT, 0) from NOTES where IDNOTE=%1").arg(child)), 0);
}

TEST_F(NotePropTest, aLocalFileOffersPublicAndPrivateOnlyAndAnEmptyTitleDisablesOK) {
    const qint64 id = NewNote(QStringLiteral("Local"));
    TNoteList list(*Program);
    list.Load(QString::number(id));
    TNotePropDialog dialog(*list.Get(0), nullptr, nullptr);
    dialog.FormShow();
    QStringList entries;
    for (int k = 0; k < dialog.StatusCB->count(); ++k) entries << dialog.StatusCB->itemText(k);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Public"), QStringLiteral("Private")}));
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    dialog.TitleEd->SetText(QString());
    // UpdateOK is called directly, so the button is checked whether or not SetText itself reports
    // a change.
    dialog.UpdateOK();
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    // The direct call goes past the disabled button, so the handler must refuse an empty title on
    // its own.
    EXPECT_FALSE(dialog.OKBtnClick());
}

TEST_F(NotePropTest, aHashTagTypedIntoTheTitleJoinsTheTagsOnce) {
    const qint64 id = NewNote(QStringLiteral("Tagged"), 0, 0, {}, QStringLiteral("Work"));
    TNoteList list(*Program);
    list.Load(QString::number(id));
    TNotePropDialog dialog(*list.Get(0), nullptr, nullptr);
    dialog.FormShow();
    // "work" is there already (tags compare without case); "home" is new.
    dialog.TitleEd->ScanForTags(QStringLiteral("Plan #work and #home, #home"));
    ASSERT_TRUE(dialog.OKBtnClick());
    // A second list reads the note back from the database, so the check does not see tags that
    // were only set in memory.
    TNoteList stored(*Program);
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    // The stored spelling "Work" wins over the typed "work", and the two "#home" give one new tag
    // at the end.
    EXPECT_EQ(stored.Get(0)->GetTags(), QStringLiteral("Work, home"));
}

} // namespace
