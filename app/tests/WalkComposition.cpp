// The assembled program registers every interface of the shell: an
// unregistered interface hides a command or skips a step, which the shell's
// own tests (with their recording fakes) cannot see. Then the commands
// behind some of those interfaces, given as a user gives them: File > Export of a message as
// an .eml file, read back by Python's mail parser; the notes module's word
// count from the status bar; the Today printout's mail column.
#include "app/tests/WalkFixture.h"

#include "core/db/schema/Database.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/setup/MessagesSubFrm.h"
#include "mail/window/MailFrm.h"
#include "modules/today/TodayFrm.h"
#include "core/items/ModuleViews.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/AttachmentCommon.h"
#include "modules/notes/NotesFrm.h"
#include "testing/OutsideJudge.h"
#include "testing/ReportShellFake.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/shell/ProgramWindow.h"
#include "ui/shell/AIHostShell.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/DropboxShell.h"
#include "ui/shell/ExchangeDialogsShell.h"
#include "ui/shell/ExportShell.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/OutlookShell.h"
#include "ui/shell/ReportShell.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/MailTodayShell.h"
#include "ui/shell/MessageWindowsShell.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/MailTransferShell.h"
#include "ui/shell/ReminderShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ProgramShell.h"
#include "ui/shell/ToDosShell.h"
#include "ui/shell/TodayShell.h"
#include "ui/shell/ToolsShell.h"
#include "ui/shell/WeatherShell.h"
#include "ui/shell/SyncShell.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ContactsShell.h"
#include "ui/shell/PasswordsShell.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace vexawalk;

namespace {

// Every typed interface of the shell, by its name: the composed program
// registers an implementation of each.
#define VEXA_SHELL_INTERFACES(I) I(ISyncShell) I(IDropboxShell) I(IAIHostShell) \
    I(IProgramShell) I(IProgramStartShell) I(IDesktopNoticesShell) I(IReminderShell) I(ICalendarShell) \
    I(ICalendarPaneShell) I(ITodayShell) I(IToDosShell) \
    I(IExportShell) I(IReportShell) I(IImportShell) I(IExchangeDialogsShell) \
    I(IOutlookShell) \
    I(IMailManagersShell) I(IMailTransferShell) I(IMailAccountsShell) I(IMailWindowShell) I(IMessageFilesShell) I(IMailTodayShell) I(IMessageWindowsShell) \
    I(IMessageReadersShell) \
    I(IOptionsShell) I(IDatabaseAdminShell) I(IAboutShell) \
    I(IWeatherShell) \
    I(IGlobalSearchShell) I(IAttachmentManagerShell) I(ITagExplorerShell) \
    I(ISyncAccountsShell) I(IDatabaseSyncShell) I(IPhoneSyncShell)

// The interfaces of the notes, contacts and passwords modules.
#define VEXA_SHELL_MODULE_INTERFACES(I) \
    I(INotesShell) I(INoteWindowsShell) I(IStickyNotesShell) I(IContactsShell) I(IPasswordsShell) \
    I(IPasswordGeneratorShell)

} // namespace

// Both interface lists are expanded with the same check, and a null lookup adds the interface's
// name to the missing ones. The expectation comes after the whole walk, so one run names all the
// gaps instead of stopping at the first. An interface is covered here once its name stands in one
// of the two lists.
TEST_F(Walk, everyInterfaceOfTheShellIsRegisteredByTheProgram) {
    QStringList missing;
// The hash turns the type into text: ISyncShell becomes a lookup of that interface and, on null,
// the entry "ISyncShell". The semicolon belongs to the macro because the lists put nothing between
// their entries.
#define VEXA_SHELL_INTERFACE_CHECK(Name) \
    if (!ShellInterface<Name>()) missing << QStringLiteral(#Name);
    VEXA_SHELL_INTERFACES(VEXA_SHELL_INTERFACE_CHECK)
    VEXA_SHELL_MODULE_INTERFACES(VEXA_SHELL_INTERFACE_CHECK)
#undef VEXA_SHELL_INTERFACE_CHECK
    EXPECT_TRUE(missing.isEmpty()) << "unregistered interfaces: " << missing.join(u", ").toStdString();
}

namespace {

// The main window's folder and choice dialogs of the message export,
// answered while the case runs.
struct TCompositionExportAnswers {
    explicit TCompositionExportAnswers(const QString& Folder) {
        // The hooks are shared with the main window, so the old ones are kept before they are
        // replaced; the other way round the destructor would put the test's answers back.
        SavedBrowse = MainWindowDialogs().BrowseForFolder;
        SavedChoice = MainWindowDialogs().MailExportChoice;
        // The folder is captured by value, so the answer does not depend on the constructor's
        // argument still being alive when the export asks.
        MainWindowDialogs().BrowseForFolder = [Folder](QWidget*, const QString&, QString& Chosen) {
            Chosen = Folder;
            return true;
        };
        // The second choice: the selected messages.
        MainWindowDialogs().MailExportChoice = [](QWidget*, int& Choice) {
            Choice = 1;
            return true;
        };
    }
    // Runs on each way out of the case, also when a failed ASSERT returns early, so later cases
    // meet the hooks that were there before.
    ~TCompositionExportAnswers() {
        MainWindowDialogs().BrowseForFolder = SavedBrowse;
        MainWindowDialogs().MailExportChoice = SavedChoice;
    }
    std::function<bool(QWidget*, const QString&, QString&)> SavedBrowse;
    std::function<bool(QWidget*, int&)> SavedChoice;
};

} // namespace

// The message goes in as raw bytes, is shown and selected, and leaves through the real menu
// command. Python's parser then reads the file, so a mistake shared by the program's own writer
// and reader would still show.
TEST_F(Walk, fileExportWritesTheSelectedMessageAsAnEmlFileThatAMailParserReads) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk export"));
    const qint64 inbox = account->GetSpecialFolders(0);
    ASSERT_NE(inbox, 0);
    // The body holds the UTF-8 bytes of two non-ASCII letters, to prove that the export keeps the
    // charset. The literal is split after \x9f because a hex escape swallows each hex digit that
    // follows it, and the next letter is an "e".
    StoreNewMessage(*db, *account, inbox,
                    QByteArrayLiteral("From: Sender <sender@example.test>\r\nTo: me@example.test\r\n"
                                      "Subject: Walk export\r\nMessage-ID: <walk-export@example.test>\r\n"
                                      "Date: Tue, 01 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                                      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                                      "Gr\xc3\xbc\xc3\x9f" "e aus dem Export.\r\n"));
    TMailForm* mail = nullptr;
    ShowTheOneMessage(inbox, mail);
    // A failed ASSERT inside a helper leaves only that helper, so the case has to ask for it and
    // stop by itself.
    if (HasFatalFailure()) return;

    const QString folder = RootFolder() + QStringLiteral("/eml-export");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Has to live before the command is given and until the export is over, as the folder and the
    // choice are asked for in between.
    TCompositionExportAnswers answers(folder);
    TPromptAnswerer boxes;
    boxes.AnswerButton(IDOK);
    QAction* command = Form().CommandAction(QStringLiteral("FileExpMailEMLMI"));
    ASSERT_NE(command, nullptr);
    const QString fault = ClickThroughFileMenu(command);
    // Closing one popup can leave its parent menu as the active one, so the active popup is asked
    // for again after each close. This comes before the assertion so that a failed click leaves no
    // menu open.
    for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
        popup->close();
    ASSERT_TRUE(fault.isEmpty()) << MenuPath(command).toStdString() << ": " << fault.toStdString();

    QStringList written;
    // Each poll reads the folder afresh into the outer list, so after the wait it holds the names
    // that the next assertions use.
    ASSERT_TRUE(SpinUntil([&] {
        written = QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files);
        return !written.isEmpty();
    })) << "no .eml file was written";
    ASSERT_EQ(written.size(), 1) << written.join(u", ").toStdString();
    // The ending starts with a blank: something has to precede the subject in the file name, and
    // what that is stays unchecked.
    EXPECT_TRUE(written[0].endsWith(QStringLiteral(" Walk export.eml"))) << written[0].toStdString();

    // The file is opened as bytes, so the parser decodes it by the message's own headers. A parser
    // defect ends the script with a text and a failing exit code. The JSON output is plain ASCII,
    // since Python escapes other letters by default, and strip removes the line break that ends
    // the body.
    const vexatest::TJudgeResult judged = vexatest::RunPythonJudge(QStringLiteral(R"(
import email, email.policy, json, sys
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=email.policy.default)
if m.defects:
    sys.exit('defects: %r' % (m.defects,))
print(json.dumps({'subject': str(m['subject']), 'id': str(m['message-id']),
                  'body': m.get_body(('plain',)).get_content().strip()}))
)"),
                                                                   {QDir(folder).filePath(written[0])});
    // Checked before the output is parsed: a failed script would give an empty object and three
    // misleading mismatches below.
    ASSERT_TRUE(judged.Ok()) << judged.Describe().toStdString();
    const QJsonObject parsed = QJsonDocument::fromJson(judged.Out).object();
    EXPECT_EQ(parsed.value(QStringLiteral("subject")).toString(), QStringLiteral("Walk export"));
    EXPECT_EQ(parsed.value(QStringLiteral("id")).toString(), QStringLiteral("<walk-export@example.test>"));
    EXPECT_EQ(parsed.value(QStringLiteral("body")).toString(), QStringLiteral("Gr\u00fc\u00dfe aus dem Export."));
}

// Marks exactly three words in a note, clicks the status bar and reads the count out of the prompt
// that comes up, so the whole way from the panel to the notes editor is walked.
TEST_F(Walk, theStatusBarOpensTheNotesWordCountOfTheMarkedText) {
    OpenFromGoMenu(vmNotes);
    ASSERT_TRUE(ClickShownRow(QStringLiteral("Welcome")));
    auto* notes = dynamic_cast<TNotesForm*>(Form().ActiveForm());
    ASSERT_NE(notes, nullptr);
    TRichViewEdit* editor = notes->RichEditFrame1 ? notes->RichEditFrame1->RichViewEdit : nullptr;
    ASSERT_NE(editor, nullptr);
    // The row is clicked before the editor is sure to hold text, and the search for words below
    // needs some.
    ASSERT_TRUE(SpinUntil([&] { return !editor->document()->toPlainText().trimmed().isEmpty(); }, 5000));
    // The first three words of the note, marked as a user marks them.
    const QString text = editor->document()->toPlainText();
    // Leading blanks or punctuation are skipped, so the marking begins on a word.
    const qsizetype start = text.indexOf(QRegularExpression(QStringLiteral("\\w")));
    ASSERT_GE(start, 0);
    // The match has to begin at that first word. In "Hello, big wide world" the comma would push
    // it on to "big", and the start check would fail the case rather than mark other words.
    const QRegularExpressionMatch three =
        QRegularExpression(QStringLiteral("\\w+\\s+\\w+\\s+\\w+")).match(text, start);
    ASSERT_TRUE(three.hasMatch() && three.capturedStart() == start) << text.left(80).toStdString();
    QTextCursor cursor(editor->document());
    // The first call moves both ends of the cursor, the second only the free end, which leaves the
    // three words selected.
    cursor.setPosition(int(start));
    cursor.setPosition(int(three.capturedEnd()), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    ASSERT_NE(ShellInterface<INotesShell>(), nullptr);
    EXPECT_TRUE(ShellInterface<INotesShell>()->NotesEditorHasSelection(notes));

    // Panel 3 of the status bar, clicked while the notes show.
    QLabel* panel = Form().StatusPanel(3);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return panel->isVisibleTo(Form().StatusBar()) && panel->property("Hint").toString().isEmpty(); }, 5000));
    TPromptAnswerer boxes;
    boxes.AnswerButton(IDOK);
    // The geometry is given in the coordinates of the panel's parent, so its center is a point in
    // the bar and not within the label.
    Form().StatusBar1Click(panel->geometry().center());
    const QList<TPromptAnswerer::TCall> calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1) << "the word count did not show";
    // The count of words comes first, and it counts the three marked ones.
    const QString lang = GetLangStr(520);
    const QString words = lang.left(lang.indexOf(QLatin1String("%d"))) + u'3';
    EXPECT_TRUE(calls[0].Text.startsWith(words) && !calls[0].Text.at(words.size()).isDigit())
        << calls[0].Text.toStdString();
    // A fresh cursor has no selection, so nothing stays marked in the note.
    editor->setTextCursor(QTextCursor(editor->document()));
}

// Calls the report of the Today form with a recording shell in place and looks only at the folder
// view it hands over.
TEST_F(Walk, theTodayPrintoutGetsTheMailPanesFoldersWithTheirAccounts) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    AddLocalMailAccount(accounts, QStringLiteral("Walk today"));
    OpenFromGoMenu(vmToday);
    auto* today = dynamic_cast<TTodayForm*>(Form().ActiveForm());
    ASSERT_NE(today, nullptr);
    ASSERT_NE(today->FMessagesSubForm, nullptr);
    // Refreshes the pane after the account was added, since the account names are read from it at
    // the end.
    today->FMessagesSubForm->UpdateData();
    // What the printout is handed, recorded in place of building it.
    QObject* folders = nullptr;
    vexatest::TReportShellFake reports;
    reports.OnTodayReport = [&folders](QObject*, TTaskView&, TToDoView&, QObject* FolderView,
                                       const std::vector<TContactDate>&, bool) { folders = FolderView; };
    TTaskView taskView(*db);
    TToDoView toDoView(*db, 3);
    today->CreateReport(nullptr, taskView, toDoView, false);
    // The cast gives null both when no report was asked for and when the object is of another
    // type, so one assertion covers the two.
    auto* pane = dynamic_cast<TMessagesSubForm*>(folders);
    ASSERT_NE(pane, nullptr) << "the printout gets no mail folders";
    ASSERT_NE(pane->FFolderView, nullptr);
    QStringList names;
    for (qsizetype i = 0; i < pane->FFolderView->FAccounts.Count(); ++i)
        names << pane->FFolderView->FAccounts.Get(i)->GetName();
    EXPECT_TRUE(names.contains(QStringLiteral("Walk today"))) << names.join(u", ").toStdString();
}

// Walks the attachment mode from tiles to page and back. Each switch is followed by a click on
// another note, and the buttons and pages are looked at only after that.
TEST_F(Walk, theNotesAttachmentsPageShowsOnlyWhileTheNotesListTheirAttachmentsThere) {
    const bool listMode = AttachmentListMode(vmNotes);
    SetAttachmentListMode(vmNotes, false);
    OpenFromGoMenu(vmNotes);
    ASSERT_TRUE(ClickShownRow(QStringLiteral("Welcome")));
    auto* notes = dynamic_cast<TNotesForm*>(Form().ActiveForm());
    ASSERT_NE(notes, nullptr);
    // The tiles below the editor hold the attachments: no page of its own
    // that would show nothing.
    EXPECT_FALSE(notes->AttachmTabBtn->isVisible());
    EXPECT_TRUE(notes->MainTabBtn->isVisible());
    // Asks whether the frame would show within the form, whatever the state of the window around
    // it.
    EXPECT_FALSE(notes->AttachmFilesFrame1->isVisibleTo(notes));
    // Listed on their page, the page and its button are there.
    SetAttachmentListMode(vmNotes, true);
    ASSERT_TRUE(ClickShownRow(QStringLiteral("Ideas")));
    ASSERT_TRUE(SpinUntil([&] { return notes->AttachmTabBtn->isVisible(); }, 5000));
    notes->AttachmTabBtn->click();
    ASSERT_TRUE(SpinUntil([&] { return notes->AttachmFilesFrame1->isVisible(); }, 5000));
    // A frame can count as visible and still have no room, so its height is checked as well.
    EXPECT_GT(notes->AttachmFilesFrame1->height(), 0);
    // Back to the tiles while the page shows: the note's text shows instead.
    SetAttachmentListMode(vmNotes, false);
    // The attachments page is still the current one at this point, which makes this the case where
    // the form has to leave a page whose button goes away.
    ASSERT_TRUE(ClickShownRow(QStringLiteral("Welcome")));
    ASSERT_TRUE(SpinUntil([&] { return !notes->AttachmTabBtn->isVisible(); }, 5000));
    EXPECT_EQ(notes->PageControl1->currentWidget(), notes->TextTS);
    SetAttachmentListMode(vmNotes, listMode);
}
