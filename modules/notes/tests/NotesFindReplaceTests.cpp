// Find and replace across notes through the one find dialog, driven by its
// own controls: the matching rule, the order of the matches, stepping
// through titles and pages, Replace, Replace all and the end of the list.
#include "modules/notes/tests/NotesFixture.h"

#include "core/utils/UserPrompts.h"
#include "modules/editor/FindDlg.h"
#include "modules/notes/NoteEditForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Adds the shared find dialog to the notes window tests. The dialog is reached through static
// functions of TNoteEditForm and is not owned by this fixture, so what one test leaves in it would
// meet the next one unless TearDown frees it.
class NotesFindReplaceTest : public NotesFormTest {
protected:
    void SetUp() override {
        NotesFormTest::SetUp();
        // Has to follow the base set-up, which fills 508 with a three-part text; the four parts
        // here take its place. Texts 423 and 512 hold %s and %d, which the window fills in, so the
        // tests compare finished texts such as "4 replacements".
        SetLangTexts({{179, QStringLiteral("Me")}, {410, QStringLiteral("New note")}, {419, QStringLiteral("Page")},
                      {411, QStringLiteral("not found")}, {423, QStringLiteral("end of list for %s")},
                      {512, QStringLiteral("%d replacements")}, {83, QStringLiteral("Information")},
                      {508, QStringLiteral("Everything|Texts|Titles|Names")}});
        Settings::Notes::FindScope = 0;
        Settings::Notes::FindOptions = 0;
        Settings::Notes::FindSubNotes = false;
    }
    void TearDown() override {
        // The dialog goes while the window still exists, because the base TearDown destroys the
        // form. The next line carries out pending deleteLater calls, which would otherwise wait
        // for an event loop that does not run here.
        TNoteEditForm::FreeSharedFindDialog();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settings::Notes::FindScope.Reset();
        Settings::Notes::FindOptions.Reset();
        Settings::Notes::FindSubNotes.Reset();
        NotesFormTest::TearDown();
    }
    // Opens the dialog as the window's commands do and fills it in.
    TFindDialog* Dialog(const QString& find, int what = 0, bool replace = false, const QString& with = QString(),
                        bool matchCase = false, bool word = false) {
        // In the calls below, what is 0 for everything, 1 for page texts and 2 for titles, and
        // picks the button in OptionsRB. Find and Replace both lead to the same dialog object.
        if (replace) Form->RichEditFrame1ReplaceExecute();
        else Form->FindSBClick();
        TFindDialog* d = TNoteEditForm::SharedFindDialog();
        // ASSERT_NE works only in functions returning void, so the failure is recorded here and
        // null goes back to the caller.
        EXPECT_NE(d, nullptr);
        if (!d) return nullptr;
        // Each of these controls is set on every call, so a test does not depend on values the
        // dialog took from the settings or from earlier use.
        d->AllRB->setChecked(true);
        d->OptionsRB[what]->setChecked(true);
        d->FindCB->setEditText(find);
        d->ReplaceCB->setEditText(with);
        d->MatchCaseCB->setChecked(matchCase);
        d->MatchWordCB->setChecked(word);
        return d;
    }
    QString EditorSelection() const { return Form->RichEditFrame1->GetSelTextW(); }
    int EditorSelStart() const { return Form->RichEditFrame1->RichViewEdit->textCursor().selectionStart(); }
    // Gives 0 when the editor shows no note, so comparing with a real id fails instead of
    // crashing.
    qint64 EditorNote() const { return Form->RichEditFrame1->FNote ? Form->RichEditFrame1->FNote->idItem() : 0; }
    // The stored note, read again.
    QString StoredTitle(qint64 id) {
        // A list of its own reads the row from the database, so the result shows what was stored
        // and not what the window's objects hold. A missing note gives an empty title.
        TNoteList list(*Program);
        list.Load(QString::number(id));
        return list.Count() ? list.Get(0)->Title() : QString();
    }
    // Page k of the stored note, counted from 0. A missing note and a k past the last page both
    // give an empty text, which shows up as a plain mismatch in the caller.
    QString StoredPage(qint64 id, int k = 0) {
        TNoteList list(*Program);
        list.Load(QString::number(id));
        if (!list.Count()) return QString();
        // The pages are loaded by a step of their own; list.Load is not relied on to bring them.
        list.Get(0)->LoadTabs(false);
        return k < list.Get(0)->Tabs().Count() ? list.Get(0)->Tabs().Get(k)->Text() : QString();
    }
    // Notes and notebooks have to be stored before this call, since Open reads them into the
    // window. The notebook is then chosen explicitly, as the window may open on another one.
    void Prepare() {
        Open();
        FocusTree(Tree);
    }
};

// ---- The matching rule -------------------------------------------------------------------

TEST_F(NotesFindReplaceTest, theMatchingRuleFoldsCasePerCodeUnitAndHonoursWordDelimiters) {
    // The field at is the position of the match counted from 1, with 0 for no match. In "plan\nan
    // apple" the letters at 3 belong to "plan", so the whole-word search goes on to 6. Needles of
    // the rows that ignore case are passed in capitals, while "Plan" with matchCase stays as typed
    // and does not match "PLANNING".
    struct Case {
        const char* needle;
        QString text;
        bool matchCase, word;
        int at;
    } cases[] = {
        {"PLAN", QStringLiteral("PLANNING"), false, false, 1},
        {"PLAN", QStringLiteral("PLANNING"), false, true, 0},
        {"Plan", QStringLiteral("PLANNING"), true, false, 0},
        // Inside "plan" the letters are no word; after the line break they are.
        {"AN", QStringLiteral("plan\nan apple"), false, true, 6},
        {"AN", QStringLiteral("plan\tan"), false, true, 6},
        {"AN", QStringLiteral("plan.an"), false, true, 6},
        {"AN", QStringLiteral("plan"), false, false, 3},
        // A sharp s keeps its one code unit, so later positions stay.
        {"PLAN", QStringLiteral("Stra\u00dfe plan"), false, false, 8},
        // Markup characters are plain text.
        {"<B>", QStringLiteral("a <b> c"), false, true, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNotesForm::FindMatch(QString::fromUtf8(c.needle), c.text, 1, c.matchCase, c.word), c.at)
            << c.needle << " in " << c.text.toStdString();
    // The search begins at the given position, here the space at 2, so the "a" at 1 is passed over
    // and the one at 3 is found.
    EXPECT_EQ(TNotesForm::FindMatch(QStringLiteral("A"), QStringLiteral("a a"), 2, false, false), 3);
    // QString::toUpper would turn the sharp s into "SS" and give 7 characters. With 6, a position
    // in the folded text is also the position in the original.
    EXPECT_EQ(TNotesForm::FindUpperCase(QStringLiteral("stra\u00dfe")).size(), 6);
}

// The same title is searched twice with only the whole-word box changed, so the second result can
// come from nothing but that rule: "Plan" is a part of "PLANNING" and not a word in it.
TEST_F(NotesFindReplaceTest, findShowsATitleMatchAndWholeWordRefusesIt) {
    const qint64 id = NewNote(QStringLiteral("PLANNING"), 0, 0, {QStringLiteral("nothing here")});
    Prepare();
    // An answerer of the test's own starts with no calls, so the counts below concern just the
    // boxes shown from here on.
    TPromptAnswerer answers;
    TFindDialog* d = Dialog(QStringLiteral("Plan"));
    d->FindBtn->click();
    EXPECT_EQ(Form->FocusedNote()->idItem(), id);
    // The tree highlights the match in the focused title.
    EXPECT_EQ(d->FOnFindStr, QStringLiteral("Plan"));
    EXPECT_TRUE(answers.Calls().isEmpty());
    d->MatchWordCB->setChecked(true);
    d->FindBtn->click();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("not found"));
}

TEST_F(NotesFindReplaceTest, aWholeWordSearchInPagesSkipsPartsOfWordsAndMatchesAfterALineBreak) {
    const qint64 id = NewNote(QStringLiteral("Garden"), 0, 0, {QStringLiteral("plan\nan apple")});
    Prepare();
    TFindDialog* d = Dialog(QStringLiteral("an"), 1, false, QString(), false, true);
    d->FindBtn->click();
    EXPECT_EQ(EditorNote(), id);
    EXPECT_EQ(EditorSelection().toLower(), QStringLiteral("an"));
    // Cursor positions count from 0, so this is 5 where FindMatch reports 6 for the same text. A
    // result of 2 would mean the end of "plan" was taken.
    EXPECT_EQ(EditorSelStart(), 5);
}

// In "x cat y cat" the hits start at 2 and 8. The next search has to go on behind the current hit
// within the page before it moves to note B, where the hit starts at 0.
TEST_F(NotesFindReplaceTest, twoMatchesInOnePageComeOneAfterTheOtherBeforeTheNextNote) {
    const qint64 a = NewNote(QStringLiteral("A"), 0, 0, {QStringLiteral("x cat y cat")});
    const qint64 b = NewNote(QStringLiteral("B"), 0, 0, {QStringLiteral("cat")});
    Prepare();
    TFindDialog* d = Dialog(QStringLiteral("cat"), 1);
    d->FindBtn->click();
    EXPECT_EQ(EditorNote(), a);
    EXPECT_EQ(EditorSelStart(), 2);
    d->FindBtn->click();
    EXPECT_EQ(EditorNote(), a);
    EXPECT_EQ(EditorSelStart(), 8);
    d->FindBtn->click();
    EXPECT_EQ(EditorNote(), b);
    // The tree has to follow the editor to the other note; checking the editor alone would not
    // show them drifting apart.
    EXPECT_EQ(Form->FocusedNote()->idItem(), b);
    EXPECT_EQ(EditorSelStart(), 0);
    // The search list was read once for the scope.
    EXPECT_EQ(Form->FSearchLoads, 1);
}

// Replace works in two steps. The first click finds and highlights a match, the second changes it
// and looks for the next one.
TEST_F(NotesFindReplaceTest, aTitleMatchIsHighlightedThenReplacedAndTheSearchMovesOn) {
    const qint64 a = NewNote(QStringLiteral("Old plan, new plan"), 0, 0, {QStringLiteral("x")});
    const qint64 b = NewNote(QStringLiteral("Plan B"), 0, 0, {QStringLiteral("y")});
    Prepare();
    TPromptAnswerer answers;
    TFindDialog* d = Dialog(QStringLiteral("plan"), 2, true, QStringLiteral("idea"));
    d->ReplaceBtn->click();
    EXPECT_EQ(Form->FocusedNote()->idItem(), a);
    EXPECT_FALSE(d->FOnFindStr.isEmpty());
    // Read from the database to prove that the first click wrote nothing.
    EXPECT_EQ(StoredTitle(a), QStringLiteral("Old plan, new plan"));
    d->ReplaceBtn->click();
    // Every occurrence in the title, then on to the next match.
    EXPECT_EQ(StoredTitle(a), QStringLiteral("Old idea, new idea"));
    EXPECT_EQ(Form->FocusedNote()->idItem(), b);
    EXPECT_TRUE(answers.Calls().isEmpty());
}

// With matchCase on, the "Cat" at 0 is no hit, so the first click selects the "cat" at 4. Ignoring
// case would select position 0.
TEST_F(NotesFindReplaceTest, replaceWithMatchCaseReplacesTheSelectedHitOfTheSameCaseOnly) {
    const qint64 id = NewNote(QStringLiteral("Pets"), 0, 0, {QStringLiteral("Cat cat")});
    Prepare();
    TPromptAnswerer answers;
    // Scripted ahead because the search has no match left after the replacement and may ask
    // whether to start again. No keeps it from going round.
    answers.AnswerButton(IDNO);
    TFindDialog* d = Dialog(QStringLiteral("cat"), 1, true, QStringLiteral("dog"), true);
    d->ReplaceBtn->click();
    EXPECT_EQ(EditorSelection(), QStringLiteral("cat"));
    EXPECT_EQ(EditorSelStart(), 4);
    d->ReplaceBtn->click();
    // The replacement is made in the editor's text, while StoredPage reads the database, so the
    // page has to be stored first.
    Form->RichEditFrame1->Store();
    EXPECT_EQ(StoredPage(id), QStringLiteral("Cat dog"));
}

TEST_F(NotesFindReplaceTest, replaceAllWorksThroughEveryWritableNoteAndReportsTheCount) {
    const qint64 a = NewNote(QStringLiteral("One"), 0, 0, {QStringLiteral("cat and cat")});
    const qint64 b = NewNote(QStringLiteral("Two"), 0, 0, {QStringLiteral("a cat")});
    const qint64 c = NewNote(QStringLiteral("cat three"), 0, 0, {QStringLiteral("no")});
    const qint64 locked = NewNote(QStringLiteral("Locked cat"), 0, 0, {QStringLiteral("cat")});
    // Set directly in the table before Prepare, so the window already loads the note as read-only.
    Exec(QStringLiteral("update NOTES set WRITEACCESS=0 where IDNOTE=%1").arg(locked));
    Prepare();
    TPromptAnswerer answers;
    TFindDialog* d = Dialog(QStringLiteral("cat"), 0, true, QStringLiteral("dog"));
    d->ReplaceAllBtn->click();
    ASSERT_EQ(answers.Calls().size(), 1);
    // Two hits in the page of One, one in the page of Two and one in the title of the third note
    // make 4. The locked note has one hit in its title and one in its page; counting them would
    // give 6.
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("4 replacements"));
    EXPECT_EQ(StoredPage(a), QStringLiteral("dog and dog"));
    EXPECT_EQ(StoredPage(b), QStringLiteral("a dog"));
    EXPECT_EQ(StoredTitle(c), QStringLiteral("dog three"));
    EXPECT_EQ(StoredTitle(locked), QStringLiteral("Locked cat"));
    EXPECT_EQ(StoredPage(locked), QStringLiteral("cat"));

    // Find next repeats Replace all with the texts as they are now.
    const qint64 later = NewNote(QStringLiteral("Later"), 0, 0, {QStringLiteral("cat")});
    // The new note was stored through the fixture's own list, which the open window does not read.
    // The search list is marked stale and the window's notes are read again, so the repeated run
    // can meet it.
    Form->FSearchChanged = true;
    Form->ReloadAllNotes();
    Form->LoadNotes(false, QString());
    Form->RichEditFrame1FindNextExecute();
    ASSERT_EQ(answers.Calls().size(), 2);
    // Just the new note's page still counts: the earlier hits now read "dog", and the locked note
    // is passed over once more.
    EXPECT_EQ(answers.Calls().at(1).Text, QStringLiteral("1 replacements"));
    EXPECT_EQ(StoredPage(later), QStringLiteral("dog"));
}

// The replacement "aa" contains the needle "a". The run has to continue behind the inserted text;
// looking at it again would find a new hit each time and not come to an end.
TEST_F(NotesFindReplaceTest, aReplacementHoldingTheSearchTextEnds) {
    const qint64 id = NewNote(QStringLiteral("Echo [x]"), 0, 0, {QStringLiteral("a a")});
    Prepare();
    TPromptAnswerer answers;
    TFindDialog* d = Dialog(QStringLiteral("a"), 1, true, QStringLiteral("aa"));
    d->ReplaceAllBtn->click();
    ASSERT_EQ(answers.Calls().size(), 1);
    // Two hits were in the text at the start, and the letters the run itself inserted are not
    // counted.
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("2 replacements"));
    EXPECT_EQ(StoredPage(id), QStringLiteral("aa aa"));
    // Markup characters of a title go in as text.
    d->OptionsRB[2]->setChecked(true);
    // The dialog is still open, so changing the field and the texts is enough for a second run.
    // The title must end up holding the replacement character by character, with "&amp;" neither
    // decoded nor escaped again.
    d->FindCB->setEditText(QStringLiteral("[x]"));
    d->ReplaceCB->setEditText(QStringLiteral("<b>&amp;"));
    d->ReplaceAllBtn->click();
    EXPECT_EQ(StoredTitle(id), QStringLiteral("Echo <b>&amp;"));
}

// The test goes down over both titles, answers No and then Yes at the end, and last goes up from
// the first match. The position after each answer shows whether the search stayed or went round.
TEST_F(NotesFindReplaceTest, theEndOfTheListAsksAndYesStartsAgainWhileNoStays) {
    const qint64 a = NewNote(QStringLiteral("Plan A"), 0, 0, {QStringLiteral("x")});
    const qint64 b = NewNote(QStringLiteral("Plan B"), 0, 0, {QStringLiteral("y")});
    Prepare();
    TPromptAnswerer answers;
    TFindDialog* d = Dialog(QStringLiteral("plan"), 2);
    d->FindBtn->click();
    EXPECT_EQ(Form->FocusedNote()->idItem(), a);
    d->FindBtn->click();
    EXPECT_EQ(Form->FocusedNote()->idItem(), b);
    // The answer is scripted before the click because the question is asked and answered inside
    // click(), which returns afterwards.
    answers.AnswerButton(IDNO);
    d->FindBtn->click();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("end of list for plan"));
    EXPECT_EQ(Form->FocusedNote()->idItem(), b);
    answers.AnswerButton(IDYES);
    // After No the search still stands on the last match, so the same click asks again; Yes then
    // goes on to the first match.
    d->FindBtn->click();
    ASSERT_EQ(answers.Calls().size(), 2);
    EXPECT_EQ(Form->FocusedNote()->idItem(), a);
    // Upwards from the first match: the end question, then the last one.
    answers.AnswerButton(IDYES);
    d->FindPrevBtn->click();
    ASSERT_EQ(answers.Calls().size(), 3);
    EXPECT_EQ(Form->FocusedNote()->idItem(), b);
}

// The two hits stand behind a sharp s. If folding made it two characters, the first hit would be
// taken to start at 9 instead of 8, and the title would be cut one character too late.
TEST_F(NotesFindReplaceTest, aSharpSTitleIsReplacedAtTheRightPlace) {
    const qint64 id = NewNote(QString::fromUtf8("Stra\u00dfenplan und Plan"), 0, 0, {QStringLiteral("x")});
    Prepare();
    TPromptAnswerer answers;
    TFindDialog* d = Dialog(QStringLiteral("plan"), 2, true, QStringLiteral("Karte"));
    d->ReplaceAllBtn->click();
    EXPECT_EQ(StoredTitle(id), QString::fromUtf8("Stra\u00dfenKarte und Karte"));
}

// ---- The order of the matches -------------------------------------------------------------

TEST_F(NotesFindReplaceTest, matchesGoByNotebookThenNoteTitleBeforeTextBeforeName) {
    // The note of the second notebook is stored first, so the order of creation differs between
    // the two notes and the notebooks and cannot pass for the expected order by chance.
    const qint32 second = NewTree(QStringLiteral("Second"));
    const qint64 late = NewNote(QStringLiteral("cat late"), second, 0, {QStringLiteral("cat")});
    const qint64 first = NewNote(QStringLiteral("cat first"), 0, 0, {QStringLiteral("cat")});
    Prepare();
    // Name the page of the first note "cat" too.
    {
        // The name is stored through another list, so the window has to read its search list again
        // below before it can see it.
        TNoteList list(*Program);
        list.Load(QString::number(first));
        list.Get(0)->LoadTabs(false);
        list.Get(0)->Tabs().Get(0)->SetName(QStringLiteral("cat"));
        list.Get(0)->Tabs().Get(0)->Store(false);
    }
    Form->FSearchChanged = true;
    Form->LoadSearchList(QStringLiteral("all"));
    const auto matches = Form->CollectFindMatches(QStringLiteral("CAT"), 0, false, false, false);
    // The first note gives its title, its page text and its page name, the other its title and its
    // page text: 3 + 2 = 5.
    ASSERT_EQ(matches.size(), 5u);
    // The order of the two notebooks is taken from the window and not assumed; lead and trail are
    // the notes of the earlier and the later one.
    const int firstTree = int(Form->FTrees->IndexOfItem(Tree)), secondTree = int(Form->FTrees->IndexOfItem(second));
    ASSERT_GE(firstTree, 0);
    ASSERT_GE(secondTree, 0);
    const qint64 lead = firstTree < secondTree ? first : late, trail = lead == first ? late : first;
    EXPECT_EQ(matches[0].idNote, lead);
    // A match in a title has no page and carries -1 as idPage.
    EXPECT_EQ(matches[0].idPage, -1);
    EXPECT_EQ(matches[1].idNote, lead);
    EXPECT_FALSE(matches[1].IsPageName);
    EXPECT_EQ(matches.back().idNote, trail);
    // The first note's page: its text before its name.
    std::vector<bool> names;
    // Picks the page matches of the first note in the order found, leaving out its title, so false
    // before true means text before name.
    for (const auto& m : matches)
        if (m.idNote == first && m.idPage != -1) names.push_back(m.IsPageName);
    EXPECT_EQ(names, (std::vector<bool>{false, true}));
}

// Notes and pages are numbered far enough that an order by text would go wrong: as text, 10000
// sorts before 9999. The expected order is simply that in which they were added.
TEST_F(NotesFindReplaceTest, twelveThousandNotesKeepTheirOrderPastEveryFieldWidth) {
    Prepare();
    // A search list in memory: numbers wider than the old text keys' fields.
    Form->FSearchView = std::make_unique<TNoteView>(*Program, false, false);
    TNoteList& notes = Form->FSearchView->Notes();
    constexpr int count = 12000;
    for (int i = 0; i < count; ++i) {
        // Nothing is stored here, so the ids are given by hand. Their ranges are far apart, which
        // keeps note ids and page ids from being mixed up.
        TNote* note = notes.AddNew();
        note->SetidItem(1000000 + i);
        note->SetTitle(QStringLiteral("Plan %1").arg(i));
        note->SetidTree(Tree);
        // The last note alone gets pages, so its 1001 page matches follow all 12000 title matches
        // in one run.
        if (i == count - 1)
            for (int k = 0; k < 1001; ++k) {
                TNoteTab* page = note->Tabs().AddNew();
                page->SetidItem(5000000 + k);
                page->SetText(QStringLiteral("plan"));
            }
    }
    const auto matches = Form->CollectFindMatches(QStringLiteral("PLAN"), 0, false, false, false);
    ASSERT_EQ(matches.size(), size_t(count + 1001));
    // ASSERT ends the test at the first wrong place, where EXPECT could print thousands of
    // failures.
    for (int i = 0; i < count; ++i) ASSERT_EQ(matches[size_t(i)].idNote, 1000000 + i) << i;
    for (int k = 0; k < 1001; ++k) ASSERT_EQ(matches[size_t(count + k)].idPage, 5000000 + k) << k;
}

TEST_F(NotesFindReplaceTest, aNoteDeletedBetweenTwoStepsIsDropped) {
    const qint64 a = NewNote(QStringLiteral("cat one"), 0, 0, {QStringLiteral("x")});
    const qint64 b = NewNote(QStringLiteral("cat two"), 0, 0, {QStringLiteral("y")});
    const qint64 c = NewNote(QStringLiteral("cat three"), 0, 0, {QStringLiteral("z")});
    Prepare();
    TPromptAnswerer answers;
    TFindDialog* d = Dialog(QStringLiteral("cat"), 2, true, QStringLiteral("dog"));
    // This search reads the search list while all three notes exist, so the list still holds the
    // note that is deleted next.
    d->FindBtn->click();
    const qint64 shown = Form->FocusedNote()->idItem();
    // Another copy of the program deletes a note; the refresh marks the search list stale.
    const qint64 gone = shown == b ? c : b;
    {
        // Deleted through a separate list, so the window's own objects are not told.
        TNoteList list(*Program);
        list.Load(QString::number(gone));
        ASSERT_EQ(list.Count(), 1);
        list.DeleteItem(list.Get(0), true, false);
    }
    // No refresh runs in this test, so the flag it would set is set by hand.
    Form->FSearchChanged = true;
    d->ReplaceAllBtn->click();
    ASSERT_EQ(answers.Calls().size(), 1);
    // Three titles matched and one note is gone, which leaves 2.
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("2 replacements"));
    // The deleted note is either the second or the third one, so the first can be checked
    // whichever was shown.
    EXPECT_EQ(StoredTitle(a), QStringLiteral("dog one"));
}

TEST_F(NotesFindReplaceTest, subNotesCanBeIncludedOnlyWhenAChildIsNotSelected) {
    const qint64 parent = NewNote(QStringLiteral("Parent"));
    const qint64 kid = NewNote(QStringLiteral("Kid"), Tree, parent);
    Prepare();
    // Unfolds the parent first, so the child is a visible row when it is selected below.
    Form->NotesVT->expandAll();
    FocusNote(parent);
    EXPECT_TRUE(Form->SelectionHasUnselectedChildren());
    // Select without Clear adds the child to the selection and leaves the parent selected, so no
    // child is left out.
    Form->NotesVT->selectionModel()->select(FindNodeByID(Form->NotesVT, kid),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_FALSE(Form->SelectionHasUnselectedChildren());
    Form->FindSBClick();
    TFindDialog* d = TNoteEditForm::SharedFindDialog();
    ASSERT_NE(d, nullptr);
    // With no unselected child the choice would change nothing, so the box has to be both disabled
    // and unchecked.
    EXPECT_FALSE(d->SubNotesCB->isEnabled());
    EXPECT_FALSE(d->SubNotesCB->isChecked());
}

} // namespace
