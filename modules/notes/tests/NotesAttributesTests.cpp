// The notes window's attribute commands (access, read-only, tags, mail,
// printing the selection), title formatting, reminder and conversion
// commands, and the sort and layout options.
#include "modules/notes/tests/NotesFixture.h"

#include "core/items/Attachment.h"
#include "core/items/Reminder.h"
#include "core/settings/ModuleLocks.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/TagsList.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/shell/ShellServices.h"
#include "testing/ProgramShellFake.h"
#include "testing/MailAccountsShellFake.h"

#include <QAction>
#include <QFile>
#include <QTextCursor>
#include <QToolBar>
#include "modules/frames/InfoDlg.h"
#include "modules/frames/RemBeforeDlg.h"
#include "testing/DialogAnswerer.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Fixture for the commands of an open notes form. The hooks, the module switches, the custom
// access mask and the settings used here outlive a single form, so what a test changes in them has
// to be put back in TearDown or later tests would start from it.
class NotesAttributesTest : public NotesFormTest {
protected:
    // The mail accounts as the module asks them.
    vexatest::TMailAccountsShellFake MailAccountsShell;
    void SetUp() override {
        NotesFormTest::SetUp();
        SetLangTexts({{239, QStringLiteral("Public|Private|Custom")}, {3464, QStringLiteral("Custom access...")},
                      {405, QStringLiteral("Name")}, {406, QStringLiteral("Last changed")},
                      {2801, QStringLiteral("Created")}, {533, QStringLiteral("Custom order")},
                      {1972, QStringLiteral("The items were created.")}, {1973, QStringLiteral("Items created:")},
                      {1052, QStringLiteral("note|notes")}, {4721, QStringLiteral("Reminder")},
                      {4723, QStringLiteral("Set for %s.")}, {4724, QStringLiteral("Change")},
                      {632, QStringLiteral("Delete")}, {11, QStringLiteral("Cancel")}});
        // Kept before the test body runs, as choosing users in a test overwrites the mask.
        SavedMask = CustomAccessMask.load();
    }
    // Hooks and the message handler go first: several are lambdas that refer to local variables of
    // the test body, which are gone by now. The base class is torn down last, after the shared
    // state is back in place.
    void TearDown() override {
        TNotesForm::CreateTaskFromHook = nullptr;
        TNotesForm::CreateToDoFromHook = nullptr;
        TNotesForm::NotesToMailBodyHook = nullptr;
        SetNewMessageHandler(nullptr);
        ModuleEnabled[miCalendar] = true;
        ModuleEnabled[miToDo] = true;
        CustomAccessMask = SavedMask;
        Settings::Notes::MainToolbarOrder.Reset();
        NotesFormTest::TearDown();
    }
    // Selects the given notes and focuses the first of them. The list must not be empty, since its
    // first id is read unconditionally. The order matters: clear() drops both selection and focus,
    // the ids are then selected, and NoUpdate moves the focus without disturbing that selection.
    void Select(const QList<qint64>& IDs) {
        QStringList ids;
        for (qint64 id : IDs) ids << QString::number(id);
        Form->NotesVT->selectionModel()->clear();
        const QModelIndex first = FindNodeByID(Form->NotesVT, IDs.first());
        SelectNodesByIDList(Form->NotesVT, ids);
        Form->NotesVT->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    // Reads the title markup from the database rather than from the form's notes, so a change that
    // was never stored does not pass.
    QString StoredTitle(qint64 id) {
        return DB->ReadFieldAsUTF8String(QStringLiteral("select Title from NoteEditView where idNote=:P0"), id);
    }
    // A column name cannot be bound as a query parameter, so it is put into the text; callers pass
    // literal names only.
    qint64 Field(const QString& column, qint64 id) {
        return Int(QStringLiteral("select %1 from NOTES where IDNOTE=%2").arg(column).arg(id));
    }
    // Works on the fixture's own list and stores at once. The id must belong to a note in that
    // list, as the result of FindItem is used unchecked. Call it before Open if the form is to
    // load the markup.
    void SetTitleHTML(qint64 id, const QString& markup) {
        auto* note = static_cast<TNote*>(Notes->FindItem(id));
        note->SetTitleHTML(markup);
        Notes->Store(false);
    }
    // Finds a sort entry by the field number in its HelpContext. Entries with a zero Tag are
    // passed over, so that one whose HelpContext is merely 0 is not taken for the custom order,
    // field 0. The result is null when nothing matches.
    QAction* SortItem(QMenu* menu, int field) {
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && MenuItemData(a).Tag != 0 && MenuItemData(a).HelpContext == field) return a;
        return nullptr;
    }
    quint64 SavedMask = 0;
};

// ---- Access, read-only, tags, mail, print ------------------------------------------------------

TEST_F(NotesAttributesTest, customAccessFromTheUsersDialogIsStoredAsTheMaskAndCancelChangesNothing) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    Open();
    Select({a, b});
    AddUser("ANN", 4, "Ann Archer");
    // Ann's bit is 4 and the current user's own bit is added to it, so whoever sets custom access
    // keeps access as well.
    const qint64 shared = qint64(Program->UserMask() | 4);
    // The users dialog is answered with no choice. The flag returned proves that it did come up,
    // so the unchanged -1 below is due to the cancel and not to a command that did nothing.
    auto asked = ChooseUsersOnce({});
    Form->StatusMIClick(2, true);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(Field(QStringLiteral("READACCESS"), a), -1);
    asked = ChooseUsersOnce({QStringLiteral("Ann Archer")});
    Form->StatusMIClick(2, true);
    EXPECT_TRUE(*asked);
    // The chosen mask is also remembered outside the notes, which is what the call without a
    // dialog further down uses.
    EXPECT_EQ(CustomAccessMask.load(), quint64(shared));
    for (qint64 id : {a, b}) {
        EXPECT_EQ(Field(QStringLiteral("READACCESS"), id), shared) << id;
        EXPECT_EQ(Field(QStringLiteral("WRITEACCESS"), id), shared) << id;
    }
    // A later choice of the custom entry applies the stored mask; private clears the read mask.
    Select({a});
    Form->StatusMIClick(1, false);
    EXPECT_EQ(Field(QStringLiteral("READACCESS"), a), 0);
    // With false as the second argument no dialog is asked for, and the remembered mask is
    // applied.
    Form->StatusMIClick(2, false);
    // The current user's 1 and Ann's 4 give 5.
    EXPECT_EQ(Field(QStringLiteral("READACCESS"), a), 5);
    ASSERT_TRUE(TNotesForm::NotesUndoStack);
    EXPECT_TRUE(TNotesForm::NotesUndoStack->CanUndo());
}

TEST_F(NotesAttributesTest, readOnlyIsShownCheckedForAMarkedNoteAndTheWholeSelectionIsMadeWritableAgain) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    Exec(QStringLiteral("update NOTES set WRITEACCESS=0 where IDNOTE=%1").arg(a));
    Open();
    // The locked note comes first and so has the focus, while the other one is writable. This is
    // the mixed case, for which the entry is expected to be checked.
    Select({a, b});
    Form->ReadOnlyUpdate();
    EXPECT_TRUE(Form->ReadOnlyAction->isVisible());
    EXPECT_TRUE(Form->ReadOnlyAction->isEnabled());
    EXPECT_TRUE(Form->ReadOnlyAction->isChecked());
    // A checked entry makes everything writable. Note b was writable already and must stay so;
    // flipping each note separately would lock it.
    Form->ReadOnlyMIClick();
    EXPECT_NE(Field(QStringLiteral("WRITEACCESS"), a), 0);
    EXPECT_NE(Field(QStringLiteral("WRITEACCESS"), b), 0);
    // Nothing focused: the command is not offered.
    Form->NotesVT->selectionModel()->clear();
    Form->NotesVT->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    Form->ReadOnlyUpdate();
    EXPECT_FALSE(Form->ReadOnlyAction->isVisible());
}

TEST_F(NotesAttributesTest, aTagOnTwoOfThreeNotesIsUncheckedAndItsEntryAddsItToAllThree) {
    const qint64 a = NewNote(QStringLiteral("A"), 0, 0, {}, QStringLiteral("T"));
    const qint64 b = NewNote(QStringLiteral("B"), 0, 0, {}, QStringLiteral("T"));
    const qint64 c = NewNote(QStringLiteral("C"));
    Open();
    Select({a, b, c});
    // The popup handler fills the tag menu from the selection, so it has to run before the entries
    // are read.
    Form->TagsMIPopup();
    QAction* entry = nullptr;
    for (QAction* item : Form->TagsMI->actions())
        if (QString(item->text()).remove(u'&') == u"T") entry = item;
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->isChecked());
    // Two of three notes have the tag, which counts as unchecked, so this click adds it to the
    // third and must not double it on the others.
    entry->trigger();
    for (qint64 id : {a, b, c})
        EXPECT_TRUE(static_cast<TNote*>(Form->FView->Notes().FindItem(id))->HasTag(QStringLiteral("T"))) << id;
    // The loop above looks at the notes in memory; this count shows that the change reached the
    // database too.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TAGS containing 'T'")), 3);
    // Now checked: the entry removes it from all of them.
    Form->TagsMIPopup();
    // The popup has filled the menu again, so the entry is looked up afresh, not reused from the
    // first round.
    for (QAction* item : Form->TagsMI->actions())
        if (QString(item->text()).remove(u'&') == u"T") entry = item;
    EXPECT_TRUE(entry->isChecked());
    entry->trigger();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TAGS containing 'T'")), 0);
}

TEST_F(NotesAttributesTest, theMailSubjectIsTheTitleOfOneNoteAndEmptyForTwo) {
    const qint64 a = NewNote(QStringLiteral("First"), 0, 0, {QStringLiteral("alpha")});
    const qint64 b = NewNote(QStringLiteral("Second"), 0, 0, {QStringLiteral("beta")});
    Open();
    // A non-zero account sends the mail to the composer through the new-message handler. The 7
    // must come back as idAccount.
    MailAccountsShell.DefaultAccount = [](TDB&) { return qint64(7); };
    QList<TNewMessage> sent;
    SetNewMessageHandler([&](const TNewMessage& Message) {
        sent << Message;
        return true;
    });
    Select({a});
    Form->SendMailMIClick();
    Select({a, b});
    Form->SendMailMIClick();
    // The messages are read by index below, so the test has to stop here if one is missing.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].Subject, QStringLiteral("First"));
    EXPECT_EQ(sent[0].idAccount, 7);
    EXPECT_TRUE(sent[0].Body.contains(QStringLiteral("alpha")));
    EXPECT_TRUE(sent[1].Subject.isEmpty());
    EXPECT_TRUE(sent[1].Body.contains(QStringLiteral("alpha")) && sent[1].Body.contains(QStringLiteral("beta")));
    // No account: the system mail client gets the plain text, not the composer.
    MailAccountsShell.DefaultAccount = [](TDB&) { return qint64(0); };
    QString handed;
    vexatest::TProgramShellFake program;
    program.OnSendMailMessage = [&](const QString& Subject, const QString& Body, TAttachmentList*) {
        handed = Subject + u'|' + Body;
        return true;
    };
    Select({b});
    Form->SendMailMIClick();
    // Still two: the third command did not go through the composer's handler.
    EXPECT_EQ(sent.size(), 2);
    // The fake joins subject and body with a bar, so the text shows that the subject is the title
    // and that the body opens with the title again.
    EXPECT_TRUE(handed.startsWith(QStringLiteral("Second|Second"))) << handed.toStdString();
    EXPECT_TRUE(handed.contains(QStringLiteral("beta")));
}

TEST_F(NotesAttributesTest, mailedNotesKeepTheContentIdsOfTheirPicturesAndTheirLinkedFiles) {
    const qint64 a = NewNote(QStringLiteral("Pictured"), 0, 0, {QStringLiteral("alpha")});
    Open();
    vexatest::TempFolder folder;
    const QString linked = folder.Path() + QStringLiteral("/plan.txt");
    {
        // The inner block closes the file before the mail command looks at it, so its content is
        // written out by then.
        QFile plan(linked);
        ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
        plan.write("plan");
    }
    MailAccountsShell.DefaultAccount = [](TDB&) { return qint64(7); };
    // Stands in for the rendering of the note and supplies four attachments: a picture with data
    // and a content id, a file with data but no id, a file known only by its path, and a path
    // where nothing exists.
    TNotesForm::NotesToMailBodyHook = [linked](const QString&, bool AsHTML, TAttachmentList* Attachments) {
        EXPECT_TRUE(AsHTML);
        TAttachment* picture = Attachments->AddNew();
        picture->SetFileName(QStringLiteral("image1.png"));
        picture->CID = QStringLiteral("img1@note");
        picture->SetAsString(QStringLiteral("PNGDATA"));
        TAttachment* file = Attachments->AddNew();
        file->SetFileName(QStringLiteral("plain.txt"));
        file->SetAsString(QStringLiteral("text"));
        Attachments->AddNew()->SetFileName(linked);
        Attachments->AddNew()->SetFileName(linked + QStringLiteral(".gone"));
        return QStringLiteral("<p>alpha<img src=\"cid:img1@note\"></p>");
    };
    QList<TNewMessage> sent;
    SetNewMessageHandler([&](const TNewMessage& Message) {
        sent << Message;
        return true;
    });
    Select({a});
    Form->SendMailMIClick();
    ASSERT_EQ(sent.size(), 1);
    // The linked file goes by its place; a linked file that is gone is left out.
    ASSERT_EQ(sent[0].Files.size(), 3);
    // Of the four attachments three remain, in the order they were added, so index 2 is the linked
    // file. Its name is cut to the last part, while Path keeps the full place.
    EXPECT_EQ(sent[0].Files[2].FileName, QStringLiteral("plan.txt"));
    EXPECT_EQ(sent[0].Files[2].Path, linked);
    EXPECT_EQ(sent[0].Files[0].FileName, QStringLiteral("image1.png"));
    // The body refers to the picture as cid:img1@note. If the id were lost or changed on the way,
    // the image tag would point at nothing.
    EXPECT_EQ(sent[0].Files[0].CID, QStringLiteral("img1@note"));
    EXPECT_EQ(sent[0].Files[0].Data, QByteArray("PNGDATA"));
    EXPECT_TRUE(sent[0].Files[1].CID.isEmpty());
}

TEST_F(NotesAttributesTest, aPageMadePublicRepaintsItsNoteInTheTree) {
    TNote* stored = Notes->AddNew();
    stored->SetTitle(QStringLiteral("Hidden"));
    stored->SetidTree(Tree);
    // Note and page both start private, so making the page public is a real change of status that
    // the tree has to show.
    stored->SetStatus(isPrivate);
    TNoteTab* page = stored->Tabs().AddNew();
    page->SetText(QStringLiteral("secret"));
    page->SetStatus(isPrivate);
    page->SetModified(true);
    Notes->Store(false);
    const qint64 id = stored->idItem();
    Open();
    FocusNote(id);
    ASSERT_TRUE(Form->RichEditFrame1->CurrentTab());
    const QModelIndex node = FindNodeByID(Form->NotesVT, id);
    ASSERT_TRUE(node.isValid());
    int repainted = 0;
    QObject::connect(Form->NotesVT->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& From, const QModelIndex& To) {
                         // dataChanged reports a range of rows under one parent. Only a range that
                         // includes this note's row counts, so the repaint of some other note
                         // cannot satisfy the test.
                         if (From.parent() == node.parent() && From.row() <= node.row() && node.row() <= To.row())
                             ++repainted;
                     });
    // The page menu's handler has to run first, since the status entries are read from its submenu
    // right after.
    Form->RichEditFrame1->TabPMPopup();
    const QList<QAction*> entries = Form->RichEditFrame1->TabStatusMI->actions();
    ASSERT_GE(entries.size(), 2);
    Form->RichEditFrame1->TabStatusMIClick(entries[0]);
    EXPECT_EQ(Form->RichEditFrame1->CurrentTab()->GetStatus(), isPublic);
    // At least one repaint is required; more than one does no harm.
    EXPECT_GE(repainted, 1);
}

TEST_F(NotesAttributesTest, printingTheSelectedTextGivesANoteTitledLikeTheOpenNoteWithOnlyTheSelection) {
    const qint64 a = NewNote(QStringLiteral("Open note"), 0, 0, {QStringLiteral("keep this out")});
    Open();
    FocusNote(a);
    TRichViewEdit* editor = Form->RichEditFrame1->RichViewEdit;
    ASSERT_TRUE(editor);
    // Replaces the stored text in the editor, so neither "keep this out" nor the words around the
    // selection may turn up in the result.
    editor->setPlainText(QStringLiteral("before SELECTED after"));
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(7);
    // "before " takes positions 0 to 6, so the selection starts at 7; the eight letters of
    // SELECTED end at 15. KeepAnchor extends the selection instead of moving the cursor.
    cursor.setPosition(15, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    TNoteList printList(*Program);
    TNote* printed = printList.AddNew();
    // The note to print lives in a list of its own and is filled from the open note, so the open
    // note is not touched.
    Form->StoreSelectedText(*printed);
    EXPECT_EQ(printed->Title(), QStringLiteral("Open note"));
    ASSERT_EQ(printed->Tabs().Count(), 1);
    ASSERT_TRUE(Form->RichEditFrame1->CurrentTab());
    EXPECT_EQ(printed->Tabs().Get(0)->Name(), Form->RichEditFrame1->CurrentTab()->Name());
    EXPECT_EQ(printed->Tabs().Get(0)->Text(), QStringLiteral("SELECTED"));
    // The page's formatted text holds the selection alone.
    TRichViewEdit reader;
    // The formatted text is checked separately from the plain text, since the two are held apart
    // and one could be right while the other still has the whole page.
    ASSERT_TRUE(reader.LoadRTF(printed->Tabs().Get(0)->FormatedText().Data()));
    EXPECT_EQ(reader.toPlainText(), QStringLiteral("SELECTED"));
    // The copy exists for printing only and must not be written to the database.
    EXPECT_FALSE(printed->GetIsStored());
}

// ---- Title formatting, reminder, conversion -------------------------------------------------------

TEST_F(NotesAttributesTest, boldOnAPartlyBoldTitleBoldsEveryRunAndUncheckingRemovesIt) {
    const qint64 a = NewNote(QStringLiteral("x"));
    // Gives three runs: bold "Par", plain "tly " and italic "it". The command must reach all of
    // them, not only the first.
    SetTitleHTML(a, QStringLiteral("<b>Par</b>tly <i>it</i>"));
    // Format 0 with value 1 sets bold. The function is static and takes the ids as text, so it
    // works here before any form is open.
    TNotesForm::SetNotesTitleFormat(*DB, QString::number(a), 0, 1);
    EXPECT_EQ(TagTextToPlain(StoredTitle(a)), QStringLiteral("Partly it"));
    TTagsList tags;
    tags.SetTagText(StoredTitle(a));
    // Only the bold bit is tested, because the last run also keeps its italic.
    for (qsizetype t = 0; t < tags.Get(0).Count(); ++t) EXPECT_TRUE(tags.Get(0).Get(t).Style & fsBold) << t;
    // An id without a row is skipped; colours go onto every run.
    TNotesForm::SetNotesTitleFormat(*DB, QStringLiteral("999999999,") + QString::number(a), 3, 0x0000FF);
    EXPECT_TRUE(StoredTitle(a).toLower().contains(QStringLiteral("<font color")));
    Open();
    Select({a});
    Form->FormatFontSMIPopup();
    ASSERT_TRUE(Form->FontStyleItems[0]->isChecked());
    // With every run bold the entry is checked, so triggering it takes bold away. The italic run
    // must survive, as the check on the i tag shows.
    Form->FontStyleItems[0]->trigger();
    EXPECT_FALSE(StoredTitle(a).toLower().contains(QStringLiteral("<b>"))) << StoredTitle(a).toStdString();
    EXPECT_TRUE(StoredTitle(a).toLower().contains(QStringLiteral("<i>")));
    EXPECT_TRUE(TNotesForm::NotesUndoStack && TNotesForm::NotesUndoStack->CanUndo());
}

TEST_F(NotesAttributesTest, titleFormattingLeavesReadOnlyNotesOfTheSelectionAlone) {
    const qint64 open = NewNote(QStringLiteral("Writable"));
    const qint64 locked = NewNote(QStringLiteral("Locked"));
    Exec(QStringLiteral("update NOTES set WRITEACCESS=0 where IDNOTE=%1").arg(locked));
    Open();
    Select({open, locked});
    // The whole markup is kept, not just the plain text, so that a change of format alone would be
    // noticed.
    const QString before = StoredTitle(locked);
    // Unlike the static function, this one starts from the form's selection, and it has to pass
    // over the locked note while formatting the other.
    Form->ApplyTitleFormat(0, 1);
    EXPECT_TRUE(StoredTitle(open).contains(QStringLiteral("<b>")));
    EXPECT_EQ(StoredTitle(locked), before);
    TDialogAnswerer dialogs;
    dialogs.AnswerColor(TColor(0x00FF00));
    // -1 stands for no fixed colour and brings up the colour dialog, which the answerer fills in.
    Form->SetFontColor(-1);
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::ChooseColor);
    EXPECT_TRUE(StoredTitle(open).contains(QStringLiteral("<font")));
    EXPECT_EQ(StoredTitle(locked), before);
    // A cancelled colour dialog changes nothing.
    const QString colored = StoredTitle(open);
    dialogs.AnswerCancel();
    Form->SetBackColor(-1);
    // The second call proves that the dialog was shown and cancelled; an unchanged title alone
    // would also fit a command that never asked.
    EXPECT_EQ(dialogs.Calls.size(), 2);
    EXPECT_EQ(StoredTitle(open), colored);
}

TEST_F(NotesAttributesTest, conversionsEscapeTheTitleAndTwoNotesConvertSilentlyWithTheirCount) {
    const qint64 a = NewNote(QStringLiteral("a <b> \"q\" > z"), 0, 0, {QStringLiteral("body text")});
    const qint64 b = NewNote(QStringLiteral("Plain"));
    Open();
    // One record per call of the hook. Source is the id of the note handed over, or 0 if none was.
    struct TMade {
        QString Subject, Body;
        bool Silent = false;
        qint64 Source = 0;
    };
    QList<TMade> made;
    TNotesForm::CreateTaskFromHook = [&](const QString& S, const QString& B, TAttachmentList*, TVexaItem* Src,
                                         bool Silent) { made << TMade{S, B, Silent, Src ? Src->idItem() : 0}; };
    // Remembers how many prompts there were, so BoxTexts(mark) gives only those raised by the
    // conversions.
    const qsizetype mark = Prompts.Calls().size();
    Select({a});
    Form->ConvertToAppointmentExecute();
    ASSERT_EQ(made.size(), 1);
    // A single note is converted with Silent false and without a message box. With two notes, both
    // calls are silent and one box reports the result.
    EXPECT_FALSE(made[0].Silent);
    EXPECT_EQ(made[0].Source, a);
    EXPECT_TRUE(made[0].Body.contains(QStringLiteral("body text")));
    // The markup holds one link whose text is the title exactly.
    TTagsList tags;
    tags.SetTagText(made[0].Subject);
    // The title itself contains an angle-bracketed b and quotes. Put into the markup unescaped,
    // they would be read as a tag and vanish from the text.
    EXPECT_EQ(tags.Text(), QStringLiteral("a <b> \"q\" > z"));
    ASSERT_GT(tags.Get(0).Count(), 0);
    const TNote* note = static_cast<TNote*>(Form->FView->Notes().FindItem(a));
    EXPECT_EQ(tags.TagURL(tags.Get(0).Get(0)), const_cast<TNote*>(note)->GetLink());
    // First and last run carry the same link, so it spans the title from end to end and is not
    // broken off at the special characters.
    EXPECT_EQ(tags.TagURL(tags.Get(0).Get(tags.Get(0).Count() - 1)), const_cast<TNote*>(note)->GetLink());
    EXPECT_TRUE(BoxTexts(mark).isEmpty());
    made.clear();
    Select({a, b});
    Form->ConvertToAppointmentExecute();
    ASSERT_EQ(made.size(), 2);
    EXPECT_TRUE(made[0].Silent && made[1].Silent);
    ASSERT_EQ(BoxTexts(mark).size(), 1);
    // Text 1972, a line break, text 1973, then the count with its noun. Text 1052 holds singular
    // and plural split at the bar, so 2 takes "notes".
    EXPECT_EQ(BoxTexts(mark)[0], QStringLiteral("The items were created.\nItems created: 2 notes"));
    EXPECT_EQ(Prompts.Calls().last().Flags & MB_ICONMASK, MB_ICONINFORMATION);
    // The notes themselves stay as they were.
    EXPECT_EQ(TagTextToPlain(StoredTitle(a)), QStringLiteral("a <b> \"q\" > z"));
}

TEST_F(NotesAttributesTest, itemLinkMarkupQuotesTheLinkAndEscapesTheText) {
    const QString markup = ItemLinkMarkup(QStringLiteral("vexa://x\"y>z"), QStringLiteral("<i>t</i>"));
    TTagsList tags;
    tags.SetTagText(markup);
    EXPECT_EQ(tags.Text(), QStringLiteral("<i>t</i>"));
    // The double quote comes back as it was, while the closing bracket is turned into %3E, as it
    // would otherwise end the tag early.
    EXPECT_EQ(tags.TagURL(tags.Get(0).Get(0)), QStringLiteral("vexa://x\"y%3Ez"));
    // The angle-bracketed i is part of the text, so it must not switch on italic.
    EXPECT_FALSE(tags.Get(0).Get(1).Style & fsItalic);
}

TEST_F(NotesAttributesTest, conversionIsOfferedForUpToTwentyNotesAndOnlyForEnabledModules) {
    QList<qint64> ids;
    // Names run from N00 to N20, which makes 21 notes, one above the limit.
    for (int i = 0; i < 21; ++i) ids << NewNote(QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')));
    Open();
    TNotesForm::CreateTaskFromHook = [](const QString&, const QString&, TAttachmentList*, TVexaItem*, bool) {};
    TNotesForm::CreateToDoFromHook = [](const QString&, const QString&, TAttachmentList*, TVexaItem*, bool) {};
    Select(ids);
    ASSERT_EQ(Form->SelectedNodeCount(), 21);
    Form->TBXSubmenuItem3Popup();
    // Too many notes leave the submenu visible but disabled; it disappears only when no conversion
    // is available at all.
    EXPECT_TRUE(Form->ConvertTBSMI->menuAction()->isVisible());
    EXPECT_FALSE(Form->ConvertTBSMI->menuAction()->isEnabled());
    // Exactly twenty is still allowed.
    Select(ids.mid(0, 20));
    Form->TBXSubmenuItem3Popup();
    EXPECT_TRUE(Form->ConvertTBSMI->menuAction()->isEnabled());
    ModuleEnabled[miCalendar] = false;
    // Each popup works the state out again. With the calendar off only its own entry goes, and the
    // submenu stays for the remaining task entry.
    Form->TBXSubmenuItem3Popup();
    EXPECT_FALSE(Form->ConvertToAppointmentAction->isVisible());
    EXPECT_TRUE(Form->ConvertToTaskAction->isVisible());
    EXPECT_TRUE(Form->ConvertTBSMI->menuAction()->isVisible());
    // Without the editors' hooks nothing is offered.
    TNotesForm::CreateToDoFromHook = nullptr;
    // The appointment hook is still set, but its module is off, so with the second hook gone
    // neither entry is left and the submenu goes too.
    Form->TBXSubmenuItem3Popup();
    EXPECT_FALSE(Form->ConvertTBSMI->menuAction()->isVisible());
}

TEST_F(NotesAttributesTest, theDefaultReminderIsTenMinutesAheadToTheMinuteAndRemovingItWaitsForTheNextStore) {
    const qint64 a = NewNote(QStringLiteral("Remind me"));
    Open();
    FocusNote(a);
    // The clock is fixed at 10:20:37.5. The odd seconds are needed to tell the time offered from
    // the time stored.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 4, 10, 20, 37, 500));
    ASSERT_TRUE(Form->SetReminderUpdate());
    TDateTime offered;
    // The answer has to be prepared before the command runs, because the command waits for the
    // dialog to be closed.
    auto chosen = vexauitest::Once<TRemBeforeDialog>([&](TRemBeforeDialog* Dialog) {
        offered = Dialog->FExact;
        Dialog->OKBtn->click();
    });
    Form->SetReminderExecute();
    EXPECT_TRUE(*chosen);
    // The dialog is offered the clock plus ten minutes with the seconds kept: 10:30:37.5.
    EXPECT_NEAR(offered.Value(), TDateTime::Encode(2026, 3, 4, 10, 30, 37, 500).Value(), 1e-8);
    TNote* note = Form->FocusedNote();
    ASSERT_TRUE(note);
    // On OK the seconds are cut off, so the note holds 10:30:00.
    EXPECT_NEAR(note->Reminder().Time().Value(), TDateTime::Encode(2026, 3, 4, 10, 30).Value(), 1e-8);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from REMINDERS where IDTASK=%1").arg(a)), 1);
    // The information dialog's second button removes it, not yet in the database.
    QString shown;
    // The note has a reminder now, so the same command brings up the information dialog instead of
    // the one for choosing a time.
    auto asked = vexauitest::Once<TInfoDialog>([&](TInfoDialog* Dialog) {
        shown = Dialog->windowTitle();
        // The second button, Delete.
        ASSERT_EQ(Dialog->FButtons.size(), 2);
        EXPECT_EQ(Dialog->FButtons[1]->text(), QStringLiteral("Delete"));
        Dialog->FButtons[1]->click();
    });
    Form->SetReminderExecute();
    EXPECT_TRUE(*asked);
    EXPECT_EQ(shown, QStringLiteral("Reminder"));
    EXPECT_TRUE(Form->FocusedNote()->Reminder().Time().IsEmpty());
    // The note in memory has lost its time, but the row keeps its SHOWTIME until the next store.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from REMINDERS where IDTASK=%1 and SHOWTIME is not null").arg(a)),
              1);
}

// ---- Sorting and layout ----------------------------------------------------------------------------

TEST_F(NotesAttributesTest, sortMenusFlipTheOrderAndShowTheArrows) {
    // Created as Beta, Alpha, Gamma, so the creation order matches neither direction of the title
    // sort.
    const qint64 b = NewNote(QStringLiteral("Beta"));
    const qint64 a = NewNote(QStringLiteral("Alpha"));
    NewNote(QStringLiteral("Gamma"));
    Open();
    Select({b});
    QMenu* sort = Form->SortPMI;
    // From manual order.
    Form->SortMIClick(0);
    EXPECT_EQ(Form->FView->SortField(), 0);
    Form->SortMIClick(3);
    EXPECT_EQ(Titles(), (QStringList{"Alpha", "Beta", "Gamma"}));
    // The arrows and check marks are set by the popup handler, so it is called before every look
    // at the menu.
    Form->SortTBXMIPopup(sort);
    EXPECT_EQ(SortItem(sort, 3)->text(), QStringLiteral("Name \u2191"));
    Form->SortMIClick(3);
    // The sign carries the direction: 3 is ascending by name, and a second click on the same entry
    // turns it into -3.
    EXPECT_EQ(Form->FView->SortField(), -3);
    EXPECT_EQ(Titles(), (QStringList{"Gamma", "Beta", "Alpha"}));
    Form->SortTBXMIPopup(sort);
    EXPECT_TRUE(SortItem(sort, 3)->isChecked());
    EXPECT_EQ(SortItem(sort, 3)->text(), QStringLiteral("Name \u2193"));
    EXPECT_FALSE(SortItem(sort, 0)->isChecked());
    // Manual order twice stays manual.
    Form->SortMIClick(0);
    Form->SortMIClick(0);
    // Zero has no sign to flip, so the custom order has one direction only.
    EXPECT_EQ(Form->FView->SortField(), 0);
    Form->SortTBXMIPopup(sort);
    EXPECT_TRUE(SortItem(sort, 0)->isChecked());
    EXPECT_EQ(SortItem(sort, 3)->text(), QStringLiteral("Name"));
    // The creation date: down first, then up.
    Form->SortMIClick(4);
    Form->SortTBXMIPopup(sort);
    // For names the first click sorts upwards; for the creation date it sorts downwards, so the
    // newest note leads.
    EXPECT_EQ(SortItem(sort, 4)->text(), QStringLiteral("Created \u2193"));
    Form->SortMIClick(4);
    Form->SortTBXMIPopup(sort);
    EXPECT_EQ(SortItem(sort, 4)->text(), QStringLiteral("Created \u2191"));
    EXPECT_FALSE(Form->FFindAlreadySorted);
    // Moving a note switches to manual order.
    Select({a});
    Form->MoveUpDown(true);
    // Checked on the other sort menu, so both menus must follow the same state.
    Form->SortTBXMIPopup(Form->SortTBSMI);
    EXPECT_TRUE(SortItem(Form->SortTBSMI, 0)->isChecked());
    EXPECT_EQ(Form->FView->SortField(), 0);
}

TEST_F(NotesAttributesTest, subNotesAreSortedByTitleOnlyWhenThereAreSome) {
    const qint64 parent = NewNote(QStringLiteral("Parent"));
    // The sub-notes are created out of title order, so the sorted result cannot come about by
    // itself.
    NewNote(QStringLiteral("Zulu"), Tree, parent);
    NewNote(QStringLiteral("Echo"), Tree, parent);
    NewNote(QStringLiteral("Mike"), Tree, parent);
    const qint64 leaf = NewNote(QStringLiteral("Leaf"));
    Open();
    // The sub-notes' rows are compared below, so the parent has to be open.
    Form->NotesVT->expandAll();
    Select({leaf});
    Form->SortTBXMIPopup(Form->SortPMI);
    EXPECT_FALSE(Form->SortSubItemsNameMI->isVisible());
    Select({parent});
    Form->SortTBXMIPopup(Form->SortPMI);
    EXPECT_TRUE(Form->SortSubItemsNameMI->isVisible());
    Form->SortSubItemsNameMIClick();
    // The command sorts the children alone: the list as a whole is in custom order, field 0,
    // afterwards.
    EXPECT_EQ(Form->FView->SortField(), 0);
    const QStringList rows = Rows();
    const qsizetype p = rows.indexOf(QStringLiteral("Parent"));
    // A missing parent would give -1, and the next check would then compare the first three rows
    // of the list.
    ASSERT_GE(p, 0);
    // The two leading spaces show the level, so the three rows are proved to be children still and
    // not only neighbours.
    EXPECT_EQ(rows.mid(p + 1, 3), (QStringList{"  Echo", "  Mike", "  Zulu"}));
}

TEST_F(NotesAttributesTest, aRemovedToolbarItemIsHiddenAndTheLayoutStored) {
    Open();
    QAction* sticky = Form->StickyAction;
    ASSERT_TRUE(Form->TopTB->actions().contains(sticky));
    EXPECT_EQ(IndexOfTag(Form->TopTB, -4000) >= 0, true);
    // Removing an item hides its action and moves it to the end of the toolbar. It stays among the
    // actions, so the layout can still list it.
    Form->RemoveToolbarItemClick(sticky);
    EXPECT_FALSE(sticky->isVisible());
    EXPECT_EQ(Form->TopTB->actions().last(), sticky);
    const QString stored = Settings::Notes::MainToolbarOrder;
    EXPECT_FALSE(stored.isEmpty());
    // The stored text must equal the layout read from the toolbar now, so it was saved after the
    // move and not before.
    EXPECT_EQ(stored, GetToolbarLayout(Form->TopTB, false));
    // Hidden items keep their place at the end, marked by their group.
    EXPECT_TRUE(stored.endsWith(QStringLiteral(",-4000"))) << stored.toStdString();
    // The sign of the group index is dropped; what marks the item is that the rest is a whole
    // multiple of 999.
    EXPECT_EQ(std::abs(ToolbarGroupIndex(sticky)) % 999, 0);
}

TEST_F(NotesAttributesTest, noteCountsAndTheListPositionFlip) {
    Open();
    // The test flips whatever value it finds, so it does not depend on the default.
    const bool count = Settings::Notes::ShowCount;
    Form->ShowNumberExecute();
    EXPECT_EQ(bool(Settings::Notes::ShowCount), !count);
    EXPECT_EQ(Form->ShowNumberAction->isChecked(), !count);
    Form->ShowNumberExecute();
    Settings::Notes::BelowLists = false;
    Form->SplitModeClick(Form->NotesBelowListsAction);
    EXPECT_TRUE(Settings::Notes::BelowLists);
    // Choosing the position that is already set keeps it; these entries select and do not toggle.
    Form->SplitModeClick(Form->NotesBelowListsAction);
    EXPECT_TRUE(Settings::Notes::BelowLists);
    EXPECT_TRUE(Form->NotesBelowListsAction->isChecked());
    // Without an action the lists and notes go side by side.
    Form->SplitModeClick(nullptr);
    EXPECT_FALSE(Settings::Notes::BelowLists);
    EXPECT_TRUE(Form->NotesBesideListsAction->isChecked());
    // TearDown resets only the toolbar order, so these two settings are put back here.
    Settings::Notes::BelowLists.Reset();
    Settings::Notes::ShowCount.Reset();
}

} // namespace
