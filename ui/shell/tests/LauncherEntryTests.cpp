// The launcher entry of the program: its tasks for the modules that are on,
// the text read back by our own Desktop Entry reader and checked against
// the format's rules, the quoting of Exec, and files written only when
// something changed.
#include "ui/shell/LauncherEntry.h"

#include "core/settings/Modules.h"
#include "core/utils/LangText.h"
#include "testing/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Checks the desktop entry from the list of tasks to the file on disk. LauncherTasks turns the
// fixture's inputs into tasks, LauncherEntryText turns a program path and those tasks into text,
// and ReadBack parses that text and checks it against the rules before a test looks at its groups.
// Further tests feed broken texts to the same reader, and write entry and icon files below the
// temporary folder. The language texts are set before each test and cleared after it, since they
// live outside the fixture.
class LauncherEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLangTexts({{2220, QStringLiteral("New event")},
                      {2221, QStringLiteral("New to-do")},
                      {2222, QStringLiteral("New note")},
                      {212, QStringLiteral("New contact")},
                      {6200, QStringLiteral("New message")},
                      {16830, QStringLiteral("New password entry")}});
        // Everything starts switched on, so a test only turns off what it is about.
        Inputs.ModuleEnabled.fill(true);
        Inputs.CanSendMail = true;
        // The folder is given with its closing slash; the icon of the first task is then
        // Calendar.png directly inside it.
        Inputs.IconFolder = Folder.Path() + u'/';
    }
    void TearDown() override { ClearLangTexts(); }

    // Reduces the tasks to their action words, so one comparison covers both which tasks there are
    // and their order.
    static QStringList Actions(const std::vector<TLauncherTask>& Tasks) {
        QStringList words;
        for (const TLauncherTask& task : Tasks) words << task.Action;
        return words;
    }
    // The entry as the reader sees it, with every rule checked.
    static TDesktopEntryFile ReadBack(const QString& Text) {
        const TDesktopEntryFile file = ParseDesktopEntry(Text);
        // An empty list means that no rule is broken. EXPECT is used because the ASSERT macros of
        // GoogleTest need a function that returns void.
        EXPECT_EQ(CheckLauncherEntry(file), QStringList()) << Text.toStdString();
        return file;
    }

    vexatest::TempFolder Folder;
    TLauncherTaskInputs Inputs;
};

TEST_F(LauncherEntryTest, tasksFollowTheTableOrderForEnabledModulesOnly) {
    EXPECT_EQ(Actions(LauncherTasks(Inputs)),
              QStringList({"newtask", "newtodo", "newnote", "newcontact", "newmessage", "newpassword"}));
    // With notes and passwords off, the six words shrink to four and the remaining ones keep their
    // order.
    Inputs.ModuleEnabled[miNotes] = false;
    Inputs.ModuleEnabled[miPasswords] = false;
    // Today and the trash have no task; switching them off changes nothing.
    Inputs.ModuleEnabled[miToday] = false;
    Inputs.ModuleEnabled[miTrash] = false;
    EXPECT_EQ(Actions(LauncherTasks(Inputs)), QStringList({"newtask", "newtodo", "newcontact", "newmessage"}));
}

TEST_F(LauncherEntryTest, theMailTaskNeedsAnAccountThatCanSend) {
    // The two conditions are tried one at a time, each with the other fulfilled, so either of them
    // alone must be enough to remove the task.
    Inputs.CanSendMail = false;
    EXPECT_FALSE(Actions(LauncherTasks(Inputs)).contains(QStringLiteral("newmessage")));
    Inputs.CanSendMail = true;
    Inputs.ModuleEnabled[miMail] = false;
    EXPECT_FALSE(Actions(LauncherTasks(Inputs)).contains(QStringLiteral("newmessage")));
}

TEST_F(LauncherEntryTest, eachTaskHasItsTitleArgumentsAndIconFile) {
    const std::vector<TLauncherTask> tasks = LauncherTasks(Inputs);
    // Asserted because the tasks are indexed up to 5 below.
    ASSERT_EQ(tasks.size(), 6u);
    EXPECT_EQ(tasks[0].Name, QStringLiteral("New event"));
    EXPECT_EQ(tasks[0].Arguments, QStringLiteral("/jumplist newtask"));
    EXPECT_EQ(tasks[0].Icon, Folder.File(QStringLiteral("Calendar.png")));
    // Index 3 is the contact: the order is event, to-do, note, contact, message, password.
    EXPECT_EQ(tasks[3].Name, QStringLiteral("New contact"));
    EXPECT_EQ(tasks[5].Icon, Folder.File(QStringLiteral("Passwords.png")));
    Inputs.IconFolder.clear();
    // Without a folder the icon stays empty instead of becoming a bare file name.
    EXPECT_TRUE(LauncherTasks(Inputs)[0].Icon.isEmpty());
}

TEST_F(LauncherEntryTest, theEntryReadsBackWithEveryActionInItsOrder) {
    const QString program = QStringLiteral("/opt/vexa/VexaPro");
    const TDesktopEntryFile file = ReadBack(LauncherEntryText(program, LauncherTasks(Inputs)));
    ASSERT_FALSE(file.Groups.isEmpty());
    const TDesktopEntryGroup& main = file.Groups.first();
    EXPECT_EQ(main.Name, QStringLiteral("Desktop Entry"));
    EXPECT_EQ(main.Value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(main.Value(QStringLiteral("Name")), QStringLiteral("Vexa Pro"));
    // Every action ends with a semicolon, the last one too, as the format writes lists.
    EXPECT_EQ(main.Value(QStringLiteral("Actions")),
              QStringLiteral("newtask;newtodo;newnote;newcontact;newmessage;newpassword;"));
    QStringList groups;
    // The group names are compared as a whole list, so a missing, extra or misplaced group fails,
    // and the main group has to come first.
    for (const TDesktopEntryGroup& group : file.Groups) groups << group.Name;
    EXPECT_EQ(groups, QStringList({"Desktop Entry", "Desktop Action newtask", "Desktop Action newtodo",
                                   "Desktop Action newnote", "Desktop Action newcontact",
                                   "Desktop Action newmessage", "Desktop Action newpassword"}));
    const TDesktopEntryGroup* note = file.Group(QStringLiteral("Desktop Action newnote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->Value(QStringLiteral("Name")), QStringLiteral("New note"));
    // Comparing the split arguments instead of the raw Exec value leaves the quoting out of it.
    // The task's single text "/jumplist newnote" must come back as two arguments after the
    // program.
    EXPECT_EQ(SplitDesktopExec(note->Value(QStringLiteral("Exec")), nullptr),
              QStringList({program, "/jumplist", "newnote"}));
    EXPECT_EQ(note->Value(QStringLiteral("Icon")), Folder.File(QStringLiteral("Notes.png")));
}

TEST_F(LauncherEntryTest, clearOnlyWritesTheEntryWithoutActions) {
    // No tasks means a single group and no Actions key at all, not a key with an empty list.
    const TDesktopEntryFile file = ReadBack(LauncherEntryText(QStringLiteral("/opt/vexa/VexaPro"), {}));
    ASSERT_EQ(file.Groups.size(), 1);
    EXPECT_FALSE(file.Groups.first().Has(QStringLiteral("Actions")));
    EXPECT_EQ(SplitDesktopExec(file.Groups.first().Value(QStringLiteral("Exec")), nullptr),
              QStringList({"/opt/vexa/VexaPro"}));
}

TEST_F(LauncherEntryTest, programPathsWithReservedCharactersAreQuotedAndComeBackWhole) {
    // The paths cover a space, both kinds of quotes with a dollar sign, a backslash with a percent
    // sign, further characters that Exec reserves, and a blank at the very start, which is lost on
    // reading unless the quotes protect it.
    const QString paths[] = {
        QStringLiteral("/home/ann/My Programs/VexaPro"),
        QStringLiteral("/opt/it's \"odd\"/Vexa$Pro"),
        QStringLiteral("/opt/back\\slash/100%/VexaPro"),
        QStringLiteral("/opt/a`b;c&d|e(f)*?#~<>/VexaPro"),
        QStringLiteral(" /leading blank/VexaPro"),
    };
    for (const QString& path : paths) {
        const TDesktopEntryFile file = ReadBack(LauncherEntryText(path, LauncherTasks(Inputs)));
        ASSERT_FALSE(file.Groups.isEmpty()) << path.toStdString();
        QString error;
        // The main group's Exec holds the program alone, so the whole path must come back as one
        // argument, however many blanks it has.
        EXPECT_EQ(SplitDesktopExec(file.Groups.first().Value(QStringLiteral("Exec")), &error), QStringList({path}))
            << path.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        const TDesktopEntryGroup* todo = file.Group(QStringLiteral("Desktop Action newtodo"));
        ASSERT_NE(todo, nullptr);
        // In an action group the path is followed by arguments; its quotes must close before them,
        // or they would become part of the path.
        EXPECT_EQ(SplitDesktopExec(todo->Value(QStringLiteral("Exec")), nullptr),
                  QStringList({path, "/jumplist", "newtodo"}));
    }
    EXPECT_EQ(DesktopExecArgument(QStringLiteral("/usr/bin/vexa")), QStringLiteral("/usr/bin/vexa"));
    EXPECT_EQ(DesktopExecArgument(QStringLiteral("/a b/c")), QStringLiteral("\"/a b/c\""));
    // Written out without the C++ escapes, /a\b$ becomes "/a\\b\$": the backslash is doubled, the
    // dollar sign gets a backslash, and double quotes go around the whole.
    EXPECT_EQ(DesktopExecArgument(QStringLiteral("/a\\b$")), QStringLiteral("\"/a\\\\b\\$\""));
    // A percent sign starts a field code in Exec, so it is doubled. It does not call for quotes by
    // itself, which is why /50% becomes /50%% and nothing more.
    EXPECT_EQ(DesktopExecArgument(QStringLiteral("/50%")), QStringLiteral("/50%%"));
}

TEST_F(LauncherEntryTest, theReaderNamesBrokenFiles) {
    struct TCase {
        const char* Text;
        const char* Broken; // text the expected error holds
    };
    // Each text is a small entry with a fault in its group order, keys, actions or Exec value,
    // next to a piece of the message that must name it.
    const TCase cases[] = {
        {"Type=Application\n[Desktop Entry]\nName=x\nExec=x\n", "before the first group"},
        {"[Desktop Entry]\nType=Application\nName=x\nName=y\nExec=x\n", "twice in group"},
        {"[Desktop Entry]\nType=Application\nName=x\nExec=x\nActions=a;b;\n[Desktop Action a]\nName=A\nExec=x\n",
         "action b has no group"},
        {"[Desktop Entry]\nType=Application\nName=x\nExec=x\n[Desktop Action c]\nName=C\nExec=x\n",
         "named in no Actions key"},
        {"[Desktop Entry]\nType=Application\nName=x\nExec=\"/a b\n", "unterminated quote"},
        {"[Desktop Entry]\nType=Application\nName=x\nExec=/a b;c\n", "unquoted reserved"},
        {"[Other]\nType=Application\n", "first group"},
        {"[Desktop Entry]\nType=Application\nName=x\n", "no Exec"},
        {"[Desktop Entry]\nType=Application\nName=x\nExec=x\n[Desktop Entry]\n", "twice"},
        {"[Desktop Entry]\nType=Application\nName=x\nExec=x\nBad Key=1\n", "bad key"},
    };
    for (const TCase& c : cases) {
        const QStringList errors = CheckLauncherEntry(ParseDesktopEntry(QString::fromUtf8(c.Text)));
        // filter() keeps the errors that contain the piece, so a text may give other errors too as
        // long as the expected one is among them.
        EXPECT_FALSE(errors.filter(QString::fromUtf8(c.Broken)).isEmpty())
            << c.Text << " gave: " << errors.join(u'|').toStdString();
    }
    // Comments and blank lines before the first group are allowed.
    EXPECT_EQ(CheckLauncherEntry(ParseDesktopEntry(
                  QStringLiteral("# made by hand\n\n[Desktop Entry]\nType=Application\nName=x\nExec=x\n"))),
              QStringList());
}

TEST_F(LauncherEntryTest, theEntryFileIsWrittenOnlyWhenItsTextChanges) {
    const QString path = Folder.File(QStringLiteral("applications/VexaPlanner.desktop"));
    const QString text = LauncherEntryText(QStringLiteral("/opt/vexa/VexaPro"), LauncherTasks(Inputs));
    // The applications folder does not exist yet, so this first write has to make it as well.
    EXPECT_TRUE(WriteLauncherEntryFile(path, text)) << "the folder is made";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), text);
    file.close();
    // False here means that the file already held this text and was left alone.
    EXPECT_FALSE(WriteLauncherEntryFile(path, text));
    // The entry without tasks is a different text, so the same path is written again.
    EXPECT_TRUE(WriteLauncherEntryFile(path, LauncherEntryText(QStringLiteral("/opt/vexa/VexaPro"), {})));
}

TEST_F(LauncherEntryTest, iconFilesAreWrittenOnceAndKeptAfterwards) {
    const QString path = LauncherIconFile(Folder.Path(), miNotes);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Notes.png"));
    // True means that the file is there, not that it was written now: the call further down
    // returns true as well and leaves the file as it is.
    ASSERT_TRUE(WriteModuleIconFile(miNotes, path));
    EXPECT_FALSE(QImage(path).isNull()) << "a picture";
    // A file that is there (the user's own picture) is never replaced.
    {
        // The braces matter: the destructor closes the file, so its bytes are on disk before the
        // next call looks at it.
        QFile own(path);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("own picture");
    }
    EXPECT_TRUE(WriteModuleIconFile(miNotes, path));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("own picture"));
}

TEST_F(LauncherEntryTest, theEntryLivesInTheUsersApplicationsFolder) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", Folder.Path().toUtf8());
    // The variable is read at each call and not remembered, so the changed value below takes
    // effect at once.
    EXPECT_EQ(LauncherEntryFile(), Folder.Path() + QStringLiteral("/applications/VexaPlanner.desktop"));
    // A relative value is not used, as the base directory rules say.
    qputenv("XDG_DATA_HOME", "relative/data");
    // The fallback lies under the user's home folder, which differs between machines, so only the
    // end of the path is compared.
    EXPECT_TRUE(LauncherEntryFile().endsWith(QStringLiteral("/.local/share/applications/VexaPlanner.desktop")));
    qputenv("XDG_DATA_HOME", saved);
}

} // namespace
