// The note editor frame's pages on a real database: loading, saving, tab
// switches, anchors, the edge cases of stored pages, and recovery from
// failures in the middle of a load or a store.
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVText.h"
#include "modules/editor/AnchorNames.h"
#include "modules/editor/DocAnchors.h"
#include "modules/editor/tests/EditorFixture.h"
#include "core/utils/LangText.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QComboBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Tests here build a note with StoredNote, open it in a frame, and compare what the editor shows
// with what can be read back from the database. The helpers below take the shown content from the
// live editor, so an expectation can tell a wrong load from a wrong store.
class RichEditFrameDBTest : public vexatest::EditorDBTest {
protected:
    TRVContent Shown(TRichEditFrame* F) { return F->RichViewEdit->RVData().ToContent(); }
    QString ShownText(TRichEditFrame* F) { return F->RichViewEdit->SaveText(); }
    // Inserts through a cursor of its own on the editor's document, so the text goes in at a given
    // document position whatever the caret or selection is. With the default 0 it goes before the
    // existing text.
    void Type(TRichEditFrame* F, const QString& text, int at = 0) {
        QTextCursor c(F->RichViewEdit->document());
        c.setPosition(at);
        c.insertText(text);
    }
    // Counts by SQL instead of asking a TAnchorList, so rows that were added in memory but not yet
    // stored do not count.
    qint64 AnchorRows(qint64 page) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from AnchorFullView where idParent=:P0"), page);
    }
};

TEST_F(RichEditFrameDBTest, aRichPageLoadsStoresAndComesBackAsItsRtfRoundTripSays) {
    TRVStyle style;
    TRVBody body;
    TRVItemData link = Text(QStringLiteral("readme"), 1);
    link.Tag = QStringLiteral("/tmp/readme.txt");
    TRVItemData box;
    box.Kind = rvikHotspot;
    box.Tag = QStringLiteral("UNCHECKED");
    box.Picture.Data = Png(12, 12, Qt::white);
    body.push_back(Block(Para({box, Text(QStringLiteral("first line "))})));
    body.push_back(Block(Para({link, Text(QStringLiteral(" and ")), Picture(40, 30)})));
    body.push_back(Table({Para({Text(QStringLiteral("cell one"))}), Para({Text(QStringLiteral("cell two"))})}));
    const QByteArray rtf = Rtf(body, style);
    // Two pages: the first has RTF beside the plain text "x", the second has an empty stream and
    // only the plain text "Plain". The second one exists so that there is a tab to switch to.
    TNote* note = StoredNote(QStringLiteral("Rich"), {rtf, QByteArray()}, {QStringLiteral("x"), QStringLiteral("Plain")});
    TNoteTab* first = note->Tabs().Get(0);
    first->SetCarPos(5);
    first->SetResizedImages(QStringLiteral("0"));
    // Only the middle byte is set, so the green expected further down is the same whichever end of
    // the number holds red.
    first->SetBackColor(0x00FF00);
    first->SetViewFlag(1, true);
    first->SetMargin(0, 30);
    // The index chooses the side: 0 comes back as MarginLeft (30) and 2 as MarginTop (12).
    first->SetMargin(1, 40);
    first->SetMargin(2, 12);
    first->SetModified(true);
    first->Store(false);

    TRichEditFrame* F = NewFrame();
    F->Load(note);
    ASSERT_NE(F->CurrentTab(), nullptr);
    // The expectation is read from the stored RTF and not taken from the body built above.
    // Whatever the RTF format itself does not carry over is then missing on both sides and is not
    // blamed on the frame.
    TRVContent expected;
    ASSERT_TRUE(RVLoadRtf(rtf, expected));
    EXPECT_EQ(RVSaveText(Shown(F)), RVSaveText(expected));
    EXPECT_EQ(Shown(F).Body.size(), expected.Body.size());
    int anchor = 0, caret = 0;
    F->RichViewEdit->GetSelection(anchor, caret);
    // The caret comes from SetCarPos(5) on the page, not from the start of the document.
    EXPECT_EQ(caret, 5);
    EXPECT_TRUE(F->NotesShowRuler);
    EXPECT_EQ(F->MarginLeft, 30);
    EXPECT_EQ(F->MarginTop, 12);
    // The stored list "0" names one picture, so one entry is expected.
    EXPECT_EQ(F->FResizedPictures.size(), 1u);
    EXPECT_EQ(F->RichViewEdit->viewport()->palette().color(QPalette::Base), QColor(0, 0xFF, 0));

    // A change, then a tab switch saves the page; back to it shows it again.
    Type(F, QStringLiteral("New "), 2);
    // Must be taken before the tab switch, which replaces the document in the editor.
    const TRVContent edited = Shown(F);
    F->SelectTab(note->Tabs().Get(1)->idItem());
    EXPECT_EQ(F->CurrentTab()->idItem(), note->Tabs().Get(1)->idItem());
    TRVContent stored;
    ASSERT_TRUE(RVLoadRtf(StoredRtf(first->idItem()), stored));
    EXPECT_EQ(RVSaveText(stored), RVSaveText(edited));
    TRVContent roundTrip;
    // The stored body has been through the RTF writer and reader once, so the edited content makes
    // the same trip before the two bodies are compared item by item. The text comparison above
    // does not need this.
    ASSERT_TRUE(RVLoadRtf(RVSaveRtf(edited), roundTrip));
    EXPECT_EQ(stored.Body, roundTrip.Body);
    // Typing text and saving the page must not lose the list of resized pictures.
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select ResizedImages from NoteTabs where idNoteTab=:P0"),
                                    first->idItem()),
              QStringLiteral("0"));
    F->SelectTab(first->idItem());
    EXPECT_EQ(RVSaveText(Shown(F)), RVSaveText(edited));
    // Showing a page fills the document, but that must not count as a user's change, or each tab
    // switch would write the page again.
    EXPECT_FALSE(F->RichViewEdit->Modified());
}

TEST_F(RichEditFrameDBTest, anchorsKeepTheirIdsNewCheckpointsGetIdsAndNamesFollowTheBookmarkRule) {
    TRVBody body;
    body.push_back(Block(Para({Checkpoint(QStringLiteral("kept")), Text(QStringLiteral("Top"))})));
    // This checkpoint carries an id, 777, but gets no anchor row below, so the load has nothing to
    // match it with.
    body.push_back(Block(Para({Checkpoint(QStringLiteral("orphan"), QStringLiteral("777")), Text(QStringLiteral("Mid"))})));
    body.push_back(Table({Para({Text(QStringLiteral("a")), Checkpoint(QStringLiteral("incell"))})}));
    TNote* note = StoredNote(QStringLiteral("Anchors"), {Rtf(body)});
    TNoteTab* page = note->Tabs().Get(0);
    TAnchorList& rows = page->GetAnchors();
    // Three rows for three checkpoints, but only "kept" and "incell" match by name. "orphan" is a
    // checkpoint without a row, "nowhere" a row without a checkpoint.
    TAnchor* kept = rows.AddNew();
    kept->SetName(QStringLiteral("kept"));
    TAnchor* incell = rows.AddNew();
    incell->SetName(QStringLiteral("incell"));
    TAnchor* gone = rows.AddNew();
    gone->SetName(QStringLiteral("nowhere"));
    rows.SetModified(true);
    page->SetModified(true);
    page->Store(false);
    // The ids are read after the store and kept as plain numbers, to be compared with what later
    // loads and stores make of them.
    const qint32 keptId = kept->idAnchor();
    const qint32 cellId = incell->idAnchor();
    ASSERT_EQ(AnchorRows(page->idItem()), 3);

    TRichEditFrame* F = NewFrame();
    // The last argument asks the frame to open at the anchor inside the table cell.
    F->Load(note, false, false, cellId);
    // The checkpoint without a row is gone; the others carry their ids.
    const std::vector<TDocCheckpoint> points = DocCheckpoints(F->RichViewEdit->document());
    ASSERT_EQ(points.size(), 2u);
    // The checkpoints were written with names only. The load matches them with the rows by name
    // and puts the row's id into the tag.
    EXPECT_EQ(points[0].Tag, QString::number(keptId));
    EXPECT_EQ(points[1].Tag, QString::number(cellId));
    EXPECT_EQ(points[1].ItemNo, 1); // within its cell
    int anchor = 0, caret = 0;
    F->RichViewEdit->GetSelection(anchor, caret);
    EXPECT_EQ(caret, points[1].Position);
    // The requested anchor is cleared once it has been reached, so it cannot pull the caret back
    // on a later load.
    EXPECT_EQ(F->FGoToAnchor, 0);

    // New checkpoints with names the rule changes.
    QTextCursor c(F->RichViewEdit->document());
    c.setPosition(1);
    F->RichViewEdit->RVData().InsertItem(c, Checkpoint(QStringLiteral("1st place")));
    c.setPosition(2);
    // Sixty characters are more than a name may have; the store cuts this one to 43.
    F->RichViewEdit->RVData().InsertItem(c, Checkpoint(QString(60, u'x')));
    F->Store();
    // A second list filled from the database, independent of the one the page object holds, shows
    // what was really written.
    TAnchorList reread(*DB, page->idItem());
    reread.Load();
    QStringList names;
    for (qsizetype i = 0; i < reread.Count(); ++i) names << reread.Get(i)->Name();
    // Sorted because the order of the rows is not part of what is tested.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("bmk1st_place"), QStringLiteral("incell"), QStringLiteral("kept"),
                                  QString(43, u'x')}));
    EXPECT_EQ(reread.Get(reread.IndexOfAnchor(QStringLiteral("kept")))->idAnchor(), keptId);
    EXPECT_EQ(reread.Get(reread.IndexOfAnchor(QStringLiteral("incell")))->idAnchor(), cellId);
    // A row whose checkpoint is not in the document is removed by the store. IndexOfAnchor reports
    // a missing name with a negative number.
    EXPECT_LT(reread.IndexOfAnchor(QStringLiteral("nowhere")), 0);
    // The new checkpoints carry their new ids in the document.
    for (const TDocCheckpoint& p : DocCheckpoints(F->RichViewEdit->document())) {
        // The lookup uses the name as the document has it now, so the store must have put the
        // changed name, such as "bmk1st_place", into the document as well as into the row.
        const qsizetype k = reread.IndexOfAnchor(p.Name);
        ASSERT_GE(k, 0) << p.Name.toStdString();
        EXPECT_EQ(p.Tag, QString::number(reread.Get(k)->idAnchor()));
    }
    EXPECT_TRUE(F->GoToAnchorItem(keptId));
}

// A name that starts with a digit gets "bmk" in front, and spaces and hyphens become underscores:
// "9 lives" turns into "bmk9_lives". A leading underscore may stay, so "_x-y" becomes "_x_y"
// without the prefix.
TEST_F(RichEditFrameDBTest, theBookmarkNameRule) {
    struct Case {
        const char* In;
        QString Out;
    } cases[] = {{"Intro", QStringLiteral("Intro")},
                 {"9 lives", QStringLiteral("bmk9_lives")},
                 {"_x-y", QStringLiteral("_x_y")},
                 {"a b", QStringLiteral("a_b")}};
    for (const Case& k : cases) EXPECT_EQ(BookmarkName(QString::fromUtf8(k.In)), k.Out) << k.In;
    EXPECT_EQ(BookmarkName(QString(60, u'n')).size(), 43);
    // The check on names is not the same as the conversion: a space is allowed here although
    // BookmarkName replaces it, while a hyphen and an empty name are refused.
    EXPECT_FALSE(AnchorNameAllowed(QStringLiteral("a-b")));
    EXPECT_TRUE(AnchorNameAllowed(QStringLiteral("a b_1")));
    EXPECT_FALSE(AnchorNameAllowed(QString()));
}

TEST_F(RichEditFrameDBTest, aNoteWithoutPagesGetsOneUnlessItIsReadOnly) {
    const qint64 plain = InsertNote(QStringLiteral("Empty"));
    const qint64 locked = InsertNote(QStringLiteral("Locked"), 0, -1, 0);
    Host->Load(QStringLiteral("%1,%2").arg(plain).arg(locked));
    TRichEditFrame* F = NewFrame();
    // A note that was not found is passed on as null, and the assertion on FNote then ends the
    // test before its pages are touched.
    F->Load(Host->FindItem(plain) ? static_cast<TNote*>(Host->FindItem(plain)) : nullptr);
    ASSERT_NE(F->FNote, nullptr);
    // The page did not exist in the database; loading an editable note without pages adds one, so
    // there is something to type into.
    EXPECT_EQ(F->FNote->Tabs().Count(), 1);
    EXPECT_NE(F->CurrentTab(), nullptr);
    EXPECT_FALSE(F->ReadOnly());

    TRichEditFrame* G = NewFrame();
    G->Load(static_cast<TNote*>(Host->FindItem(locked)));
    // A read-only note must not be changed just by being opened, so no page is added and the
    // editor is disabled instead.
    EXPECT_EQ(G->FNote->Tabs().Count(), 0);
    EXPECT_EQ(G->CurrentTab(), nullptr);
    EXPECT_TRUE(G->ReadOnly());
    EXPECT_FALSE(G->RichViewEdit->isEnabled());
    G->Store(); // nothing to store
}

TEST_F(RichEditFrameDBTest, theSameVersionWithinOneMillisecondKeepsDocumentAndCaret) {
    TNote* note = StoredNote(QStringLiteral("Same"), {Rtf({Block(Para({Text(QStringLiteral("Hello world"))}))})});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // The page was stored with its caret at 0, so a caret at 3 afterwards proves that the document
    // was left alone.
    F->RichViewEdit->SetSelection(3, 3);
    // TDateTime counts in days and a day has 86400000 milliseconds, so this moves the time by half
    // a millisecond. Differences this small are treated as rounding, not as a new version.
    note->SetLastChanged(TDateTime(double(note->LastChanged()) + 0.5 / 86400000.0));
    F->Load(note);
    int anchor = 0, caret = 0;
    F->RichViewEdit->GetSelection(anchor, caret);
    EXPECT_EQ(caret, 3);
    // Two milliseconds later is another version: loaded again, caret from the page.
    note->SetLastChanged(TDateTime(double(note->LastChanged()) + 2.0 / 86400000.0));
    F->Load(note);
    F->RichViewEdit->GetSelection(anchor, caret);
    EXPECT_EQ(caret, 0);
}

TEST_F(RichEditFrameDBTest, aFormattingOnlyChangeIsStored) {
    TNote* note = StoredNote(QStringLiteral("Fmt"), {Rtf({Block(Para({Text(QStringLiteral("Bold me"))}))})});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    QTextCursor c(F->RichViewEdit->document());
    c.setPosition(0);
    // Selects the four characters of "Bold" and leaves " me" as it is.
    c.setPosition(4, QTextCursor::KeepAnchor);
    TFontInfo bold = F->RichViewEdit->Style().TextStyles[0];
    bold.Style = rvfsBold;
    const int boldNo = F->RichViewEdit->Style().FindOrAddTextStyle(bold);
    // Only the character format changes and the text stays the same, so a store that compared
    // texts would miss this change. The modified flag has to report it.
    c.setCharFormat(F->RichViewEdit->RVData().TextFormat(boldNo));
    ASSERT_TRUE(F->RichViewEdit->Modified());
    F->Store();
    TRVContent stored;
    ASSERT_TRUE(RVLoadRtf(StoredRtf(note->Tabs().Get(0)->idItem()), stored));
    ASSERT_FALSE(stored.Body.empty());
    const TRVItemData& first = stored.Body[0].Para.Items.at(0);
    // The style number is an index into the styles of the content just read, not into those of the
    // editor, whose numbering may differ.
    EXPECT_TRUE(stored.Style.TextStyles.at(size_t(first.StyleNo)).Bold());
}

TEST_F(RichEditFrameDBTest, aPlainTextPageOpensInTheDefaultFontAndIsSavedAsRtfAtItsFirstChange) {
    Settings::NotesDefFont::Name.Set(QStringLiteral("Liberation Serif"));
    Settings::NotesDefFont::Size.Set(13);
    // An empty stream with a plain text beside it is a page that has never been saved as RTF.
    TNote* note = StoredNote(QStringLiteral("Plain"), {QByteArray()}, {QStringLiteral("one\r\ntwo")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    EXPECT_EQ(ShownText(F), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(F->RichViewEdit->Style().TextStyles[0].FontName, QStringLiteral("Liberation Serif"));
    // Sizes are kept in half points, so the 13 points of the setting become 26.
    EXPECT_EQ(F->RichViewEdit->Style().TextStyles[0].SizeHalfPoints, 26);
    F->Store();
    EXPECT_TRUE(StoredRtf(note->Tabs().Get(0)->idItem()).isEmpty()); // unchanged: still plain
    Type(F, QStringLiteral("zero "));
    F->Store();
    EXPECT_TRUE(StoredRtf(note->Tabs().Get(0)->idItem()).startsWith("{\\rtf1"));
    // The settings are shared by the whole program, so they are put back for the tests that
    // follow. A failed EXPECT does not end the test, so it cannot skip these lines.
    Settings::NotesDefFont::Name.Reset();
    Settings::NotesDefFont::Size.Reset();
}

TEST_F(RichEditFrameDBTest, aStyleOfMoreThan200PointsOpensAtTheSizeOfStyleZero) {
    TRVStyle style;
    TFontInfo huge = style.TextStyles[0];
    huge.SizeHalfPoints = 402; // 201 points
    style.TextStyles.push_back(huge);
    const int hugeNo = int(style.TextStyles.size()) - 1;
    TNote* note = StoredNote(QStringLiteral("Huge"), {Rtf({Block(Para({Text(QStringLiteral("Big"), hugeNo)}))}, style)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // Goes through all styles instead of looking up the one of "Big", since style numbers need not
    // survive the way through RTF. The limit of 400 half points is 200 points.
    for (const TFontInfo& f : F->RichViewEdit->Style().TextStyles)
        EXPECT_LE(f.SizeHalfPoints, 400);
}

TEST_F(RichEditFrameDBTest, hiddenTabsOfAFilterKeepTheSelectedTab) {
    TNote* note = StoredNote(QStringLiteral("Filter"), {QByteArray(), QByteArray(), QByteArray()},
                             {QStringLiteral("apple"), QStringLiteral("banana"), QStringLiteral("cherry apple")});
    // "banana" is the one page that the filter "apple" will hide, and it is the selected one.
    note->SetSelectedTab(note->Tabs().Get(1)->idItem());
    note->Store(false);
    const qint64 selected = note->SelectedTab();
    TRichEditFrame* F = NewFrame();
    F->FHideTabs = true;
    // The filter is set before the load, because the load decides which tabs the frame's note
    // gets.
    F->SetTextToFind(QStringLiteral("apple"));
    F->Load(note);
    EXPECT_EQ(F->FNote->Tabs().Count(), 2);
    F->Store();
    // The frame can only show one of the two matching pages, but the store must not write that
    // page as the selected tab: the filter is a passing view and the user's choice is to survive
    // it.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select SelectedTab from NoteFullView where idNote=:P0"),
                                   note->idItem()),
              selected);
}

// ---- failures ----------------------------------------------------------------------------

TEST_F(RichEditFrameDBTest, aFailedTabLoadLeavesNoEditablePageAndRefreshesAreNotBlocked) {
    TNote* note = StoredNote(QStringLiteral("Fail"), {Rtf({Block(Para({Text(QStringLiteral("Keep me"))}))})});
    const QByteArray before = StoredRtf(note->Tabs().Get(0)->idItem());
    // The hook is static and so shared by all frames. It makes the load fail partway, after the
    // frame has begun its work.
    TRichEditFrame::TestHookTabLoad() = [] { throw std::runtime_error("disk gone"); };
    TRichEditFrame* F = NewFrame();
    EXPECT_THROW(F->Load(note), std::runtime_error);
    // Must be cleared before the next load, which would otherwise throw as well, as would loads in
    // later tests.
    TRichEditFrame::TestHookTabLoad() = nullptr;
    // The load has to undo its own state while the exception passes through: a counter left above
    // zero would keep refreshes blocked, and updates left off would freeze the editor's painting.
    EXPECT_EQ(F->FLinksLoading, 0);
    EXPECT_TRUE(F->RichViewEdit->updatesEnabled());
    // Without a current tab the frame has no page to write to. The store below relies on this to
    // leave the stored text alone, although the editor no longer shows it.
    EXPECT_EQ(F->CurrentTab(), nullptr);
    EXPECT_TRUE(F->ReadOnly());
    EXPECT_FALSE(AnyEditorLoading());
    F->Store();
    EXPECT_EQ(StoredRtf(note->Tabs().Get(0)->idItem()), before);
    // The next load works again.
    F->Load(note, true);
    EXPECT_EQ(ShownText(F), QStringLiteral("Keep me"));
}

TEST_F(RichEditFrameDBTest, aStreamNoReaderTakesShowsThePlainTextAndStaysUntilThePageChanges) {
    const QByteArray damaged = QByteArray("VXRT") + QByteArray(40, '\x07');
    // Makes sure that the test data does not pass for RTF, since the case would then prove
    // nothing.
    ASSERT_FALSE(damaged.startsWith("{\\rtf1"));
    TNote* note = StoredNote(QStringLiteral("Old"), {damaged}, {QStringLiteral("What it said")});
    const qint64 page = note->Tabs().Get(0)->idItem();
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    EXPECT_EQ(ShownText(F), QStringLiteral("What it said"));
    F->Store();
    // Saving an untouched page keeps the unreadable bytes exactly as they were. Only an edit
    // replaces them, with RTF made from the plain text that was shown.
    EXPECT_EQ(StoredRtf(page), damaged);
    Type(F, QStringLiteral("Now: "));
    F->Store();
    EXPECT_TRUE(StoredRtf(page).startsWith("{\\rtf1"));
}

TEST_F(RichEditFrameDBTest, aFailingStoreRollsItsTransactionBack) {
    TNote* note = StoredNote(QStringLiteral("Store"), {Rtf({Block(Para({Text(QStringLiteral("Before"))}))})});
    const qint64 page = note->Tabs().Get(0)->idItem();
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    Type(F, QStringLiteral("After "));
    TRichEditFrame::TestHookStore() = [] { throw std::runtime_error("write refused"); };
    EXPECT_THROW(F->Store(), std::runtime_error);
    TRichEditFrame::TestHookStore() = nullptr;
    // The exception must not leave the transaction open, or later writes would become part of it.
    EXPECT_FALSE(Program->InTransaction(1));
    TRVContent stored;
    ASSERT_TRUE(RVLoadRtf(StoredRtf(page), stored));
    EXPECT_EQ(RVSaveText(stored), QStringLiteral("Before"));
    // Another writer is not held up by locks of the failed store.
    Exec(QStringLiteral("update NOTETABS set NAME='Other' where IDNOTETAB=%1").arg(page));
}

} // namespace

namespace {

class RichEditFrameViewTest : public vexatest::EditorDBTest {};

TEST_F(RichEditFrameViewTest, aLanguageChangeTranslatesTheFrameAndRebuildsTheStyleBox) {
    TNote* note = StoredNote(QStringLiteral("Lang"), {QByteArray()}, {QStringLiteral("x")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // The texts are replaced after the frame has been built and loaded, so the new ones can only
    // get there through LanguageChanged.
    SetLangTexts({{410, QStringLiteral("New note")}, {428, QStringLiteral("Neue Seite")},
                  {433, QStringLiteral("<Ohne Format>")}, {434, QStringLiteral("<Ohne Absatz>")},
                  {9108, QStringLiteral("Zeilennummern")}});
    F->LanguageChanged();
    // Guards the index count() - 2 below.
    ASSERT_GE(F->StyleCB->count(), 2);
    // The two command lines close the box.
    EXPECT_EQ(F->StyleCB->itemText(F->StyleCB->count() - 2), QStringLiteral("Ohne Format"));
    // The language text has angle brackets, "<Ohne Absatz>", which the box leaves out.
    EXPECT_EQ(F->StyleCB->itemText(F->StyleCB->count() - 1), QStringLiteral("Ohne Absatz"));
    EXPECT_EQ(F->LineNumbers->text(), QStringLiteral("Zeilennummern"));
}

TEST_F(RichEditFrameViewTest, readOnlyPagesLockTheEditorAndTheToolbarBoxes) {
    TNote* note = StoredNote(QStringLiteral("RO"), {QByteArray(), QByteArray()}, {QStringLiteral("a"), QStringLiteral("b")});
    TNoteTab* locked = note->Tabs().Get(1);
    // Only the second page is locked, so the same frame must go from editable to read-only with a
    // mere tab switch.
    locked->SetStatusReadOnly(true);
    locked->Store(false);
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    EXPECT_FALSE(F->ReadOnly());
    EXPECT_FALSE(F->RichViewEdit->isReadOnly());
    EXPECT_TRUE(F->FontsCB->isEnabled());
    F->SelectTab(locked->idItem());
    EXPECT_TRUE(F->ReadOnly());
    EXPECT_TRUE(F->RichViewEdit->isReadOnly());
    EXPECT_FALSE(F->FontsCB->isEnabled());
    EXPECT_FALSE(F->StyleCB->isEnabled());
    // Zooming does not change the page, so it stays available on a read-only one.
    EXPECT_TRUE(F->ScalePnl->isEnabled());
    // Without a note: nothing to edit, no zoom.
    F->Load(nullptr);
    EXPECT_TRUE(F->ReadOnly());
    EXPECT_FALSE(F->ScalePnl->isEnabled());
    EXPECT_EQ(F->StripCount(), 0);
}

TEST_F(RichEditFrameViewTest, theZoomPanelTakesTheThemeColoursAndLineNumbersFollowThePage) {
    TNote* note = StoredNote(QStringLiteral("Zoom"), {QByteArray()}, {QStringLiteral("x")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    F->UpdateScaleControls();
    EXPECT_EQ(F->ScalePnl->palette().color(QPalette::Window), QColor(0xF5, 0xF5, 0xF5));
    // isVisibleTo asks whether the panel would be visible if the frame were. Plain isVisible would
    // be false for as long as the frame itself is not on screen.
    EXPECT_FALSE(F->RVLinesPB->isVisibleTo(F));
    F->LineNumbersExecute(F->LineNumbers);
    EXPECT_TRUE(F->RVLinesPB->isVisibleTo(F));
    // The switch is kept in view flag 0 of the page, which is why line numbers can differ from
    // page to page.
    EXPECT_TRUE(F->CurrentTab()->GetViewFlag(0));
    F->LineNumbersUpdate();
    EXPECT_TRUE(F->LineNumbers->isChecked());
    // The editor moves to the right to make room for the numbers.
    EXPECT_GT(F->RichViewEdit->x(), 0);
}

TEST_F(RichEditFrameViewTest, theContextMenusLineNumbersMarkFollowsThePageShown) {
    TNote* note = StoredNote(QStringLiteral("Marks"), {QByteArray(), QByteArray()}, {QStringLiteral("a"), QStringLiteral("b")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    F->SetStripIndex(1);
    // Turns the numbers on for the second page only.
    F->LineNumbers->trigger();
    ASSERT_TRUE(F->RVLinesPB->isVisibleTo(F));
    // The first page has no numbers: opened there, the menu does not mark them.
    F->SetStripIndex(0);
    ASSERT_FALSE(F->RVLinesPB->isVisibleTo(F));
    // The menu is not really opened, so its signal is sent by hand. The mark is brought up to date
    // at this moment; without that it would still show the state of the second page.
    emit F->EditPM->aboutToShow();
    EXPECT_FALSE(F->LineNumbers->isChecked());
    F->SetStripIndex(1);
    emit F->EditPM->aboutToShow();
    EXPECT_TRUE(F->LineNumbers->isChecked());
}

} // namespace

namespace {

class RichEditFrameBulletsTest : public vexatest::EditorDBTest {};

TEST_F(RichEditFrameBulletsTest, theUsersBulletStylesComeWithEveryPage) {
    TRVListInfo arrow;
    arrow.Levels.emplace_back();
    arrow.Levels[0].FormatString = QString(QChar(0x27A4));
    // An entry is a name, an equals sign and the list style as text. The second entry has no such
    // form and must be passed over without costing the user the first.
    Settings::Notes::Bullets.Set({QStringLiteral("Arrow=") + ListStyleToText(arrow), QStringLiteral("broken")});
    // The page is plain text and brings no list styles, so "Arrow" can only come from the setting.
    TNote* note = StoredNote(QStringLiteral("Bullets"), {QByteArray()}, {QStringLiteral("x")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    const auto& lists = F->RichViewEdit->Style().ListStyles;
    const auto it = std::find_if(lists.begin(), lists.end(), [](const TRVListInfo& l) { return l.StyleName == "Arrow"; });
    // The iterator is used right below, so a missing style has to end the test here.
    ASSERT_NE(it, lists.end());
    EXPECT_TRUE(it->Standard);
    EXPECT_EQ(it->Levels.at(0).FormatString, QString(QChar(0x27A4)));
    Settings::Notes::Bullets.Reset();
}

} // namespace

namespace {

class RichEditFrameTitleTest : public vexatest::EditorDBTest {};

TEST_F(RichEditFrameTitleTest, aNoteWithTheDefaultTitleTakesItsFirstLineAndDoneLetsTheFrameBeLoadedAgain) {
    TNote* note = StoredNote(QStringLiteral("New note"), {QByteArray()}, {QString()});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    QTextCursor c(F->RichViewEdit->document());
    // The line break starts a new paragraph, so "second" must not get into the title.
    c.insertText(QStringLiteral("A first line that is longer than thirty characters\nsecond"));
    F->Store();
    // The title is cut at a word: "A first line that is longer" has 27 characters, and with the
    // three dots it makes 30. Adding " than" would go over that.
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Title from NoteFullView where idNote=:P0"),
                                        note->idItem()),
              QStringLiteral("A first line that is longer..."));
    // Done releases the note and takes the frame off the list of open editors, but the frame
    // object itself stays usable.
    F->Done();
    EXPECT_EQ(F->FNote, nullptr);
    EXPECT_EQ(OpenEditors::List()->size(), 0u);
    F->Load(note, true);
    ASSERT_NE(F->FNote, nullptr);
    // Loading again enters the frame in the list once more, and only once.
    EXPECT_EQ(OpenEditors::List()->size(), 1u);
    EXPECT_TRUE(F->RichViewEdit->SaveText().startsWith(QStringLiteral("A first line")));
}

} // namespace
