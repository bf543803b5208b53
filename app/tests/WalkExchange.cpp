// The File menu's note and list exchange walked as a user gives it: note
// files, a TreePad and a KeyNote outline in, a note out as RTF, HTML and
// text, the contacts, to-dos and events out as lists, each file chooser
// and option dialog answered; every case looks at what the run wrote. The
// option dialogs show their captions while they are up.
#include "app/tests/WalkFixture.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/CalendarServices.h"
#include "core/items/Contact.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/utils/LangText.h"
#include "exchange/import/ExchangeDialogs.h"
#include "ui/shell/ProgramWindow.h"
#include "testing/OutlookShellFake.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vexawalk;

namespace {

// Gives the File menu command by its name; a command the menus do not offer
// is a failure, then given directly so that the rest of the case still runs.
void Give(const char* Name) {
    QAction* command = Form().CommandAction(QString::fromLatin1(Name));
    // The assertion leaves only this function; the case that called it goes on and fails at its
    // own checks.
    ASSERT_NE(command, nullptr) << Name;
    const QString fault = ClickThroughFileMenu(command);
    if (!fault.isEmpty()) {
        ADD_FAILURE() << MenuPath(command).toStdString() << ": " << fault.toStdString();
        // Menus left open by the failed click are closed innermost first, before the command is
        // triggered directly, so its dialogs do not come up behind an open popup.
        for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
            popup->close();
        command->trigger();
    }
    // Leaves a short while for work the command has queued before the case looks at the result.
    Spin(50);
}

TDatabase& DB() {
    // Needs the main window with its database open; there is no check for null here.
    return *Form().Database();
}

// Gives the id of a note with exactly this title, or 0 when there is none. The cases use the 0
// both as a failure and as the proof that a cancelled import stored nothing. With several notes of
// one title it is any one of them, so the titles in the cases differ.
qint64 NoteByTitle(const QString& Title) {
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select first 1 IDNOTE from NOTEEDITVIEW where TITLE = :P0"));
    q.Params()[0].SetAsString(Title);
    q.ExecQuery();
    // The id is copied out before the statement is closed; the statement is not deleted here.
    const qint64 id = q.Eof() ? 0 : q.Fields(0).AsInt64();
    q.Close();
    return id;
}

// Works as NoteByTitle does, for the tree a note belongs to: an exact name, 0 when nothing is
// found.
qint64 TreeByName(const QString& Name) {
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select first 1 IDNOTETREE from NOTETREEEDITVIEW where NAME = :P0"));
    q.Params()[0].SetAsString(Name);
    q.ExecQuery();
    const qint64 id = q.Eof() ? 0 : q.Fields(0).AsInt64();
    q.Close();
    return id;
}

// The plain text of the note's pages, joined.
QString NotePagesText(qint64 idNote) {
    // The query asks for no order, so the callers look for a piece of text within the result and
    // not for the whole. A note without pages gives an empty string.
    QStringList texts;
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select TEXT from NOTETABEDITVIEW where IDNOTE = :P0"));
    q.Params()[0].SetAsInt64(idNote);
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) texts << q.Fields(0).AsString();
    q.Close();
    return texts.join(u'\n');
}

// Makes an input file for an import, replacing one of the same name. The file object closes when
// the function returns, so the bytes are on disk before a command reads them.
QString WriteFile(const QString& Name, const QByteArray& Bytes) {
    const QString folder = RootFolder() + QStringLiteral("/exchange");
    QDir().mkpath(folder);
    const QString path = folder + u'/' + Name;
    QFile file(path);
    // An EXPECT, since ASSERT cannot be used in a function that returns a value; the path comes
    // back even when the file could not be opened.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(Bytes);
    return path;
}

QByteArray ReadFile(const QString& Path) {
    QFile file(Path);
    // A file that cannot be read counts as empty, so a search for text in it fails in the calling
    // case.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A page of rich text with one paragraph.
QByteArray PageRtf(const QString& Text) {
    // Built as the smallest content that holds text, one item in one paragraph in one block, and
    // saved by the program's own RTF writer. It serves both as a file to import and as the stored
    // form of a page.
    TRVContent content;
    TRVBlockData block;
    TRVItemData item;
    item.Text = Text;
    block.Para.Items = {item};
    content.Body.push_back(block);
    return RVSaveRtf(content);
}

// The kind of an option dialog of the exchange.
QString DialogKind(QDialog& Dialog) {
    // These names are what ShowedWithCaption compares with. A dialog of another type falls through
    // to the class name Qt knows, so it is still recorded under some name.
    if (dynamic_cast<TFileNameDialog*>(&Dialog)) return QStringLiteral("TFileNameDialog");
    if (dynamic_cast<TImpNotesDialog*>(&Dialog)) return QStringLiteral("TImpNotesDialog");
    if (dynamic_cast<TNotesSelectDialog*>(&Dialog)) return QStringLiteral("TNotesSelectDialog");
    if (dynamic_cast<TExpImpDialog*>(&Dialog)) return QStringLiteral("TExpImpDialog");
    return QString::fromLatin1(Dialog.metaObject()->className());
}

// What a dialog of the exchange showed: its class and caption, in order.
struct TShownDialog {
    QString Kind;
    QString Caption;
};

// The file choosers and option dialogs of the exchange commands, answered
// by the case while it lives; the program's own again when it goes.
struct TExchangeAnswers {
    // Keeps the four hooks first and then puts its own in place. The handlers hold a pointer to
    // this object, so it must neither be copied nor go away while a command runs. The export
    // dialogs are kept but not replaced here: a case may set its own, and the destructor undoes
    // that too.
    TExchangeAnswers() {
        SavedFileDialog = MainWindowDialogs().Files;
        SavedExportFileDialog = MainWindowDialogs().ExportFile;
        SavedExportDialogs = MainWindowDialogs().Export;
        SavedExec = ExchangeDialogExecHook();
        // An empty choice gives false, the same as a user who picks no file.
        MainWindowDialogs().Files = [this](QWidget*, const TFileDialogRequest&, QStringList& Files) {
            Files = Chosen;
            return !Files.isEmpty();
        };
        MainWindowDialogs().ExportFile = [this](QWidget*, TExportFileRequest& Request) {
            // Takes the first path, or an empty string when the list is empty, so an export
            // without a choice is refused as well.
            Request.FileName = Chosen.value(0);
            return !Request.FileName.isEmpty();
        };
        // Each option dialog is looked at while it is up and answered by the
        // case's own step.
        ExchangeDialogExecHook() = [this](QDialog& Dialog) {
            // Kind and caption are copied before the answer is given, because the dialog itself is
            // only at hand during this call.
            Shown.push_back({DialogKind(Dialog), Dialog.windowTitle()});
            // The hook stands in for the modal loop, so the dialog has to be shown here and hidden
            // again below.
            if (!Dialog.isVisible()) Dialog.show();
            Spin(20);
            // Without an answer from the case the dialog is cancelled, so an unexpected one cannot
            // hold up the run.
            const int answer = Answer ? Answer(Dialog) : int(QDialog::Rejected);
            Dialog.hide();
            return answer;
        };
    }
    // Undoes the constructor on each way out of a case, early returns included.
    ~TExchangeAnswers() {
        MainWindowDialogs().Files = SavedFileDialog;
        MainWindowDialogs().ExportFile = SavedExportFileDialog;
        MainWindowDialogs().Export = SavedExportDialogs;
        ExchangeDialogExecHook() = SavedExec;
    }

    // The one dialog of that kind shown since the last call, with the
    // caption of the language text; false (and a failure) otherwise.
    bool ShowedWithCaption(const char* Kind, int CaptionID) {
        std::vector<TShownDialog> shown;
        // Takes the record and empties it in one step, so the next call sees only dialogs shown
        // after this one, whether or not this one finds its kind.
        shown.swap(Shown);
        for (const TShownDialog& d : shown)
            if (d.Kind == QLatin1String(Kind)) {
                // Checked apart from the comparison: if the language text were empty too, the two
                // would be equal and the missing caption would pass.
                EXPECT_FALSE(d.Caption.isEmpty()) << Kind;
                EXPECT_EQ(d.Caption, GetLangStr(CaptionID)) << Kind;
                return true;
            }
        // Only recorded as a failure, so the case goes on to look at what the command wrote.
        ADD_FAILURE() << Kind << " did not show";
        return false;
    }

    // The files for the next chooser. They stay until the case sets others, so each command that
    // needs different ones is preceded by a new choice.
    QStringList Chosen;
    // Called with each option dialog while it is up; it sets the options and returns the dialog's
    // result code.
    std::function<int(QDialog&)> Answer;
    std::vector<TShownDialog> Shown;
    std::function<bool(QWidget*, const TFileDialogRequest&, QStringList&)> SavedFileDialog;
    std::function<bool(QWidget*, TExportFileRequest&)> SavedExportFileDialog;
    TExportDialogs SavedExportDialogs;
    std::function<int(QDialog&)> SavedExec;
};

// The title of an imported note is its file name without the ending: "Walk Minutes.rtf" has to
// come in as "Walk Minutes". Two files go through one command, the Markdown file through its own,
// and at the end a cancelled import must leave no note.
TEST_F(Walk, noteFilesComeInAsNewNotesThroughTheImportCommands) {
    TExchangeAnswers answers;
    // The cases share this block of short names, and some of them do not use each one, hence the
    // attributes.
    [[maybe_unused]] QStringList& Chosen = answers.Chosen;
    [[maybe_unused]] std::function<int(QDialog&)>& Answer = answers.Answer;
    [[maybe_unused]] auto ShowedWithCaption = [&answers](const char* Kind, int CaptionID) { return answers.ShowedWithCaption(Kind, CaptionID); };
    const QString rtf = WriteFile(QStringLiteral("Walk Minutes.rtf"), PageRtf(QStringLiteral("Decisions of the walk")));
    const QString txt = WriteFile(QStringLiteral("Walk Plain.txt"), "A plain walk page\r\nwith two lines\r\n");
    const QString md = WriteFile(QStringLiteral("Walk Marked.md"), "# Marked heading\n\nA *marked* walk page\n");
    Answer = [](QDialog& Dialog) {
        auto* options = dynamic_cast<TImpNotesDialog*>(&Dialog);
        // Another dialog than the expected one is cancelled, and the caption check after the
        // command then reports what is missing.
        if (!options) return int(QDialog::Rejected);
        options->ImpOpt1->setChecked(true);
        return int(QDialog::Accepted);
    };
    Chosen = {rtf, txt};
    Give("FileImpNotesTextMI");
    ShowedWithCaption("TImpNotesDialog", 1726);
    Chosen = {md};
    Give("FileImpNotesMarkdownMI");
    ShowedWithCaption("TImpNotesDialog", 1726);
    // The texts are chosen to show that the content was read. The plain file is recognized by its
    // second line, and the Markdown page is sought without the asterisks around "marked", so
    // markup taken over as plain text would fail.
    const struct {
        const char* Title;
        const char* Text;
    } expected[] = {{"Walk Minutes", "Decisions of the walk"},
                    {"Walk Plain", "with two lines"},
                    {"Walk Marked", "A marked walk page"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.Title);
        const qint64 id = NoteByTitle(QString::fromLatin1(e.Title));
        ASSERT_NE(id, 0) << "no note of that title";
        EXPECT_TRUE(NotePagesText(id).contains(QString::fromLatin1(e.Text))) << NotePagesText(id).toStdString();
    }
    // Cancel of the placement imports nothing.
    const QString later = WriteFile(QStringLiteral("Walk Cancelled.txt"), "not imported\r\n");
    Answer = [](QDialog&) { return int(QDialog::Rejected); };
    Chosen = {later};
    Give("FileImpNotesTextMI");
    ShowedWithCaption("TImpNotesDialog", 1726);
    EXPECT_EQ(NoteByTitle(QStringLiteral("Walk Cancelled")), 0);
}

// Both files are written by hand in the outline formats, and the checks look at the structure as
// well as the text: the parent of a nested node and the tree a node lands in.
TEST_F(Walk, treePadAndKeyNoteOutlinesComeInThroughTheImportCommands) {
    TExchangeAnswers answers;
    [[maybe_unused]] QStringList& Chosen = answers.Chosen;
    [[maybe_unused]] std::function<int(QDialog&)>& Answer = answers.Answer;
    [[maybe_unused]] auto ShowedWithCaption = [&answers](const char* Kind, int CaptionID) { return answers.ShowedWithCaption(Kind, CaptionID); };
    const QString end = QStringLiteral("<end node> 5P9i0s8y19Z\r\n");
    // Each node gives its title, its level and its text, one after the other. The second stands at
    // level 1 right after one at level 0, which makes it the child of the first.
    Chosen = {WriteFile(QStringLiteral("walk.hjt"),
                        (QStringLiteral("<Treepad version 3.0>\r\n<node>\r\nWalk Outline\r\n0\r\nThe outline's text\r\n") +
                         end + QStringLiteral("<node>\r\nWalk Outline Child\r\n1\r\nThe child's text\r\n") + end)
                            .toUtf8())};
    Give("FileImpNotesTreePadMI");
    const qint64 outline = NoteByTitle(QStringLiteral("Walk Outline"));
    const qint64 child = NoteByTitle(QStringLiteral("Walk Outline Child"));
    ASSERT_NE(outline, 0);
    ASSERT_NE(child, 0);
    EXPECT_TRUE(NotePagesText(outline).contains(QStringLiteral("The outline's text")));
    EXPECT_EQ(DB().ReadFieldAsInt64(QStringLiteral("select IDPARENT from NOTEEDITVIEW where IDNOTE = :P0"), child),
              outline);

    // The NN line names the notebook and has to become a tree; the ND line names the node and has
    // to become a note in that tree, with the lines after "%:" as its text.
    Chosen = {WriteFile(QStringLiteral("walk.knt"), "#!GFKNT 2.0\r\n%+\r\nNN=Walk Notebook\r\n%-\r\nLV=0\r\n"
                                                    "ND=Walk Notebook Node\r\n%:\r\nThe node's own text\r\n")};
    Give("FileImpNotesKeyNoteMI");
    const qint64 tree = TreeByName(QStringLiteral("Walk Notebook"));
    EXPECT_NE(tree, 0) << "no tree for the KeyNote note";
    const qint64 node = NoteByTitle(QStringLiteral("Walk Notebook Node"));
    ASSERT_NE(node, 0);
    EXPECT_EQ(DB().ReadFieldAsInt64(QStringLiteral("select IDNOTETREE from NOTEEDITVIEW where IDNOTE = :P0"), node),
              tree);
    EXPECT_TRUE(NotePagesText(node).contains(QStringLiteral("The node's own text")));
}

// Stores one note with one page and exports it three times, once for each format, looking for the
// same title and words in each file.
TEST_F(Walk, aNoteGoesOutAsRTFHTMLAndTextThroughTheExportCommands) {
    TExchangeAnswers answers;
    [[maybe_unused]] QStringList& Chosen = answers.Chosen;
    [[maybe_unused]] std::function<int(QDialog&)>& Answer = answers.Answer;
    [[maybe_unused]] auto ShowedWithCaption = [&answers](const char* Kind, int CaptionID) { return answers.ShowedWithCaption(Kind, CaptionID); };
    const QString title = QStringLiteral("Walk Export Note");
    const QString page = QStringLiteral("The exported page's words");
    {
        TDatabase& db = DB();
        // An existing tree is enough, whichever it is; the note only needs one to belong to.
        const qint64 tree = db.ReadFieldAsInt64(QStringLiteral("select first 1 IDNOTETREE from NOTETREEEDITVIEW"));
        ASSERT_NE(tree, 0) << "the program made no note tree";
        // The note and its page are written in one transaction and committed before the block
        // ends, so the exports that follow find both.
        TWriteTransaction write(db);
        TNoteList list(db);
        list.SetDefaultidTree(qint32(tree));
        TNote* note = list.AddNew();
        note->SetidTree(qint32(tree));
        note->SetTitle(title);
        note->Store(true);
        TNoteTab* tab = note->Tabs().AddNew();
        tab->SetName(QStringLiteral("Minutes"));
        // The page's words are stored twice, as plain text and as RTF below, so they are there to
        // be found whichever form an export reads.
        tab->SetText(page);
        const QByteArray rtf = PageRtf(page);
        tab->FormatedText().Write(rtf.constData(), rtf.size());
        tab->Store(true);
        write.Commit();
    }
    Answer = [](QDialog& Dialog) {
        auto* options = dynamic_cast<TNotesSelectDialog*>(&Dialog);
        if (!options) return int(QDialog::Rejected);
        // Every note, with its title, into one file.
        options->AllAllRB->setChecked(true);
        options->HeadersCB->setChecked(true);
        options->AsOneRB->setChecked(true);
        // Setting a radio button from code emits no clicked signal, so the handler a user's click
        // would reach is called by hand once the options are set.
        options->SelectedRBClick();
        return int(QDialog::Accepted);
    };
    const struct {
        const char* Command;
        const char* File;
    } exports[] = {{"FileExpNotesRTFMI", "walk-notes.rtf"},
                   {"FileExpNotesHTMLMI", "walk-notes.htm"},
                   {"FileExpNotesTXTMI", "walk-notes.txt"}};
    for (const auto& e : exports) {
        SCOPED_TRACE(e.Command);
        const QString path = RootFolder() + QStringLiteral("/exchange/") + QString::fromLatin1(e.File);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // An old file is removed first, so its existence after the command proves that this run
        // wrote it.
        QFile::remove(path);
        Chosen = {path};
        Give(e.Command);
        ShowedWithCaption("TNotesSelectDialog", 1769);
        ASSERT_TRUE(QFileInfo::exists(path)) << "nothing written";
        const QString written = QString::fromUtf8(ReadFile(path));
        EXPECT_TRUE(written.contains(title)) << "the note's title is not in the file";
        EXPECT_TRUE(written.contains(page)) << "the note's page is not in the file";
    }
}

// Stores one item of each kind and exports each to its own file. The range, item and period
// questions are answered through the export hooks, and the file name comes from the chosen paths.
TEST_F(Walk, contactsToDosAndEventsGoOutAsListsFromTheFileMenu) {
    TExchangeAnswers answers;
    [[maybe_unused]] QStringList& Chosen = answers.Chosen;
    [[maybe_unused]] std::function<int(QDialog&)>& Answer = answers.Answer;
    [[maybe_unused]] auto ShowedWithCaption = [&answers](const char* Kind, int CaptionID) { return answers.ShowedWithCaption(Kind, CaptionID); };
    TDatabase& db = DB();
    {
        TContactList contacts(db);
        contacts.AddNew()->SetFieldByID(1, QStringLiteral("Walkexport"));
        // Stores the contact through its list, while the to-do and the event below are stored one
        // by one.
        contacts.Store(false);
        TToDoList todos(db);
        todos.SetDefaultidList(GetDefaultToDoList(db, 0, false, true));
        TToDo* todo = todos.AddNew();
        todo->SetTitle(QStringLiteral("Walk export to-do"));
        todo->Store(false);
        TTaskList events(db);
        TTask* event = events.AddNew();
        event->SetTitle(QStringLiteral("Walk export event"));
        // Times are fractions of a day: 0.375 of 24 hours is 9:00 and 0.4375 is 10:30, so the
        // event runs for an hour and a half on 2 May 2024.
        event->SetStartTime(TDateTime::EncodeDate(2024, 5, 2) + 0.375);
        event->SetEndTime(TDateTime::EncodeDate(2024, 5, 2) + 0.4375);
        event->SetidCalendar(GetDefaultCalendar(db, 0, false, true));
        event->Store(false);
    }
    // These three answers replace the program's dialogs for this case only; the destructor of the
    // answers puts the kept ones back.
    MainWindowDialogs().Export.ContactRange = [](int& Flags, TFieldList*, TFieldList*, bool, bool) {
        Flags = 1; // every contact
        return true;
    };
    MainWindowDialogs().Export.SelectItems = [](const QString&, const QStringList&, int, TFieldList*, QStringList*,
                                               bool) { return 0; };
    MainWindowDialogs().Export.EventPeriod = [](TDB&, int& ViewKind, double& From, double& To, QStringList*, qint32&,
                                               bool& Selected) {
        ViewKind = 4; // the table
        // The period reaches a day to either side of the event on 2 May, so the event lies within
        // it whether or not the last day itself is counted.
        From = TDateTime::EncodeDate(2024, 5, 1);
        To = TDateTime::EncodeDate(2024, 5, 3);
        Selected = false;
        return true;
    };
    // Each command is paired with its file and with the one text that has to turn up in it, so a
    // file holding only headings would fail.
    const struct {
        const char* Command;
        const char* File;
        const char* Title;
    } exports[] = {{"FileExpContCSVMI", "walk-contacts.csv", "Walkexport"},
                   {"FileExpToDosHTMLMI", "walk-todos.htm", "Walk export to-do"},
                   {"FileExpTasksHTMLMI", "walk-events.htm", "Walk export event"}};
    for (const auto& e : exports) {
        SCOPED_TRACE(e.Command);
        const QString path = RootFolder() + QStringLiteral("/exchange/") + QString::fromLatin1(e.File);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        Chosen = {path};
        Give(e.Command);
        ASSERT_TRUE(QFileInfo::exists(path)) << "nothing written";
        EXPECT_TRUE(QString::fromUtf8(ReadFile(path)).contains(QString::fromLatin1(e.Title)))
            << "the item is not in the file";
    }
}

// The option dialogs no case above answers with OK show with their
// captions; Cancel ends each command.
TEST_F(Walk, theSourceScopeAndOutlookDialogsShowTheirCaptions) {
    TExchangeAnswers answers;
    [[maybe_unused]] QStringList& Chosen = answers.Chosen;
    [[maybe_unused]] std::function<int(QDialog&)>& Answer = answers.Answer;
    [[maybe_unused]] auto ShowedWithCaption = [&answers](const char* Kind, int CaptionID) { return answers.ShowedWithCaption(Kind, CaptionID); };
    Answer = [](QDialog&) { return int(QDialog::Rejected); };
    // No file has been chosen yet at this point; the caption check needs only the option dialog to
    // come up.
    Give("FileImpTasksiCalMI");
    ShowedWithCaption("TFileNameDialog", 1100);

    Give("FileExpContVexaNewMI");
    ShowedWithCaption("TNotesSelectDialog", 1756);

    // There is no Outlook on this system: it is stood in for, so that the
    // options come up.
    vexatest::TOutlookShellFake outlook;
    // The content is no real store, which is enough for a case that cancels the dialog and checks
    // its caption.
    Chosen = {WriteFile(QStringLiteral("walk.pst"), "not a store")};
    Give("FileImpOutlMI");
    // Import and export share this dialog class, so only the caption tells them apart: text 1650
    // here and 1651 for the export below.
    ShowedWithCaption("TExpImpDialog", 1650);
    Give("FileExpOutlMI");
    ShowedWithCaption("TExpImpDialog", 1651);
}

} // namespace
