// The "vexaai" scheme: the rule over a store of the test's own, and the
// Desktop Entry store on temporary XDG folders, read back by the entry rules.
#include "ai/host/AIProtocolStore.h"

#include "testing/OutsideJudge.h"
#include "testing/TestSupport.h"
#include "ui/shell/LauncherEntry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// A store in memory for testing the rule alone. It holds one key whatever scheme name it is given,
// and counts its calls, so a test can check not only the outcome but also that the rule left the
// store untouched.
struct TFakeStore : IAIProtocolStore {
    // Filled in the order Exists, UrlProtocol, Command. An empty one stands for a scheme that is
    // not registered.
    TAIProtocolKey Key;
    int Reads = 0, Writes = 0, Deletes = 0;
    QString WrittenCommand, WrittenDescription;
    TAIProtocolKey Read(const QString&) override {
        ++Reads;
        return Key;
    }
    void Write(const QString&, const QString& D, const QString& C) override {
        ++Writes;
        WrittenDescription = D;
        WrittenCommand = C;
        // A write leaves a complete registration, so a later Read sees what was written.
        Key = {true, true, C};
    }
    void Delete(const QString&) override {
        ++Deletes;
        Key = {};
    }
};

// 1 registers, 2 removes and 0 leaves things alone. Only a change from a known user to none
// removes: an unknown state on either side is no proof that the user has gone. Finding a user
// after an unknown state does register.
TEST(AIProtocolRuleTest, actionsFromUserChanges) {
    EXPECT_EQ(ProtocolActionForUserChange(awuNone, awuExists), 1);
    EXPECT_EQ(ProtocolActionForUserChange(awuUnknown, awuExists), 1);
    EXPECT_EQ(ProtocolActionForUserChange(awuExists, awuNone), 2);
    EXPECT_EQ(ProtocolActionForUserChange(awuExists, awuUnknown), 0);
    EXPECT_EQ(ProtocolActionForUserChange(awuUnknown, awuNone), 0);
    EXPECT_EQ(ProtocolActionForUserChange(awuExists, awuExists), 0);
}

// Results are 0 nothing to do, 1 written, 2 already ours, 3 removed, 4 nothing there to remove, 5
// another program's and left, 6 app package, 7 switched off. Registering compares the whole
// command, removing only the program path in it, and both heed the case of letters.
TEST(AIProtocolRuleTest, decidesEachOccasion) {
    const QString me = QStringLiteral("/opt/Vexa Pro/VexaPro");
    const QString mine = ProtocolExpectedCommand(me);
    EXPECT_EQ(mine, "\"/opt/Vexa Pro/VexaPro\" %u");
    struct TCase {
        const char* Name;
        // 1 and 2 are the answers of ProtocolActionForUserChange; 3 is the check made when the
        // program opens, which registers only if the user is known to exist.
        int Action;
        TAIWizardUserState State;
        // Wanted is the setting. It reaches the rule as a callback, so that the test can count
        // whether it was asked for at all.
        bool Package, Wanted;
        TAIProtocolKey Key;
        // The expected answer, then the expected number of writes and deletes. At most one of the
        // two is 1 in any case.
        int Result, Writes, Deletes;
    } cases[] = {
        {"register anew", 3, awuExists, false, true, {}, 1, 1, 0},
        {"already ours", 1, awuExists, false, true, {true, true, mine}, 2, 0, 0},
        {"without the scheme's mapping", 3, awuExists, false, true, {true, false, mine}, 1, 1, 0},
        {"path in another case",
         3,
         awuExists,
         false,
         true,
         {true, true, "\"/opt/vexa pro/VexaPro\" %u"},
         1,
         1,
         0},
        {"another program's", 1, awuExists, false, true, {true, true, "\"/usr/bin/other\" %u"}, 1, 1, 0},
        {"no AI user at open", 3, awuNone, false, true, {}, 0, 0, 0},
        {"unknown user at open", 3, awuUnknown, false, true, {}, 0, 0, 0},
        {"removal with the user there", 2, awuExists, false, true, {true, true, mine}, 0, 0, 0},
        {"remove ours", 2, awuNone, false, true, {true, true, mine}, 3, 0, 1},
        {"remove none", 2, awuNone, false, true, {}, 4, 0, 0},
        {"remove another's", 2, awuNone, false, true, {true, true, "\"/usr/bin/other\" %u"}, 5, 0, 0},
        {"remove by another case",
         2,
         awuNone,
         false,
         true,
         {true, true, "\"/opt/vexa pro/VexaPro\" %u"},
         5,
         0,
         0},
        {"unquoted path with a blank",
         2,
         awuNone,
         false,
         true,
         {true, true, "/opt/Vexa Pro/VexaPro %u"},
         5,
         0,
         0},
        {"unmatched quote", 2, awuNone, false, true, {true, true, "\"/opt/Vexa Pro/VexaPro"}, 3, 0, 1},
        {"app package", 3, awuExists, true, true, {}, 6, 0, 0},
        {"switched off", 3, awuExists, false, false, {true, true, "\"/x\" %u"}, 7, 0, 0},
        {"switched off removal", 2, awuNone, false, false, {true, true, mine}, 7, 0, 0},
        {"action 0", 0, awuExists, false, true, {}, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeStore store;
        // The store starts with what the case says is registered. The counters start at zero for
        // each case.
        store.Key = c.Key;
        int asked = 0;
        const int r =
            ApplyProtocolRule(store, QStringLiteral("vexaai"), me, c.Action, c.State, c.Package, [&] {
                ++asked;
                return c.Wanted;
            });
        EXPECT_EQ(r, c.Result);
        EXPECT_EQ(store.Writes, c.Writes);
        EXPECT_EQ(store.Deletes, c.Deletes);
        // The settings and the store are looked at only when there is something to do.
        EXPECT_EQ(asked, (r == 0 || r == 6) ? 0 : 1);
        EXPECT_EQ(store.Reads, (r == 0 || r == 6 || r == 7) ? 0 : 1);
        if (c.Writes) {
            EXPECT_EQ(store.WrittenCommand, mine);
            EXPECT_EQ(store.WrittenDescription, "URL:Vexa AI assistant");
        }
    }
}

// Leading blanks are skipped. A quoted path ends at a quote with a blank after it, so the quote
// inside /a"b/c stays part of the path; without a closing quote the path runs to the end. An
// unquoted path ends at the first blank, which is why /opt/Vexa Pro/VexaPro without quotes counts
// as another program's.
TEST(AIProtocolRuleTest, takesTheProgramOutOfACommand) {
    EXPECT_EQ(ProtocolCommandProgramPath("  \"/a b/c\" \"%1\" "), "/a b/c");
    EXPECT_EQ(ProtocolCommandProgramPath("\"/a b/c"), "/a b/c");
    EXPECT_EQ(ProtocolCommandProgramPath("/a/b %u"), "/a/b");
    EXPECT_EQ(ProtocolCommandProgramPath("/a/b"), "/a/b");
    EXPECT_EQ(ProtocolCommandProgramPath("\"/a\"b/c\" %u"), "/a\"b/c");
    EXPECT_EQ(ProtocolCommandProgramPath(""), "");
}

// Runs the rule against the real store, with its entry folder and mimeapps.list inside a temporary
// folder, so the desktop settings of whoever runs the tests stay untouched.
class AIProtocolStoreTest : public ::testing::Test {
protected:
    QString Apps() const { return FDir.File("data/applications"); }
    QString List() const { return FDir.File("config/mimeapps.list"); }
    static QByteArray Bytes(const QString& f) {
        QFile file(f);
        // A missing file gives a text of its own, so that it cannot pass for an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static void Put(const QString& f, const QByteArray& b) {
        // Creates the folders as well, because the temporary folder starts without data, config or
        // opt.
        QDir().mkpath(QFileInfo(f).absolutePath());
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(b);
    }
    int Rule(const QString& program, int action, TAIWizardUserState state, bool wanted = true) {
        // A new store for each call, so nothing remembered from an earlier call can stand in for
        // what the files say now.
        TAIRegistryProtocolStore store(Apps(), List());
        return ApplyProtocolRule(store, QStringLiteral("vexaai"), program, action, state, false,
                                 [wanted] { return wanted; });
    }
    vexatest::TempFolder FDir;
};

TEST_F(AIProtocolStoreTest, registersOnceAndRemovesOnlyItsOwn) {
    const QString me = QStringLiteral("/opt/vexa/VexaPro");
    EXPECT_EQ(Rule(me, 3, awuExists), 1);
    const QByteArray entry = Bytes(Apps() + "/vexa-vexaai.desktop");
    // A path without reserved characters is written without quotes, although the expected command
    // of the rule has them.
    EXPECT_EQ(entry, "[Desktop Entry]\nType=Application\nName=URL:Vexa AI assistant\nNoDisplay=true\n"
                     "MimeType=x-scheme-handler/vexaai;\nExec=/opt/vexa/VexaPro %u\n");
    const vexatest::TJudgeResult judged =
        vexatest::RunJudge(QStringLiteral("desktop-file-validate"), {Apps() + "/vexa-vexaai.desktop"});
    // The validator may print hints and still succeed, so its output has to be empty too.
    EXPECT_TRUE(judged.Ok() && judged.Out.trimmed().isEmpty()) << judged.Describe().toStdString();
    EXPECT_EQ(Bytes(List()), "[Default Applications]\nx-scheme-handler/vexaai=vexa-vexaai.desktop;\n");
    EXPECT_EQ(Rule(me, 1, awuExists), 2);
    // An entry of an earlier version, its plain path needlessly quoted, is written anew.
    Put(Apps() + "/vexa-vexaai.desktop", QByteArray(entry).replace("Exec=/opt/vexa/VexaPro", "Exec=\"/opt/vexa/VexaPro\""));
    EXPECT_EQ(Rule(me, 1, awuExists), 1);
    EXPECT_EQ(Bytes(Apps() + "/vexa-vexaai.desktop"), entry);
    // The path differs from ours only in the case of one letter, which is enough to make it
    // another program.
    EXPECT_EQ(Rule(QStringLiteral("/opt/Vexa/VexaPro"), 2, awuNone), 5); // another installation's path
    EXPECT_EQ(Bytes(Apps() + "/vexa-vexaai.desktop"), entry);
    // Switched off also stops a removal: the entry stays until the setting is on again.
    EXPECT_EQ(Rule(me, 2, awuNone, false), 7);
    EXPECT_EQ(Bytes(Apps() + "/vexa-vexaai.desktop"), entry);
    EXPECT_EQ(Rule(me, 2, awuNone), 3);
    EXPECT_FALSE(QFile::exists(Apps() + "/vexa-vexaai.desktop"));
    // Only our own line goes; the group header that came with it stays.
    EXPECT_EQ(Bytes(List()), "[Default Applications]\n");
    EXPECT_EQ(Rule(me, 2, awuNone), 4);
    // Switched off before anything was written: nothing is made.
    EXPECT_EQ(Rule(me, 3, awuExists, false), 7);
    EXPECT_FALSE(QFile::exists(Apps() + "/vexa-vexaai.desktop"));
}

TEST_F(AIProtocolStoreTest, keepsEveryOtherLineOfMimeAppsList) {
    // Mixes what a careless rewrite would lose: a comment, Windows line ends, an empty line, an
    // unknown key, a group after ours and a last line without a line end.
    const QByteArray before = "# mine\r\n[Added Associations]\r\ntext/plain=gedit.desktop;\r\n\r\n"
                              "[Default Applications]\r\nx-scheme-handler/mailto=thunderbird.desktop;\r\n"
                              "Unknown Key = what ever\r\n[Removed Associations]\r\nx=y";
    Put(List(), before);
    EXPECT_EQ(Rule(QStringLiteral("/p/VexaPro"), 1, awuExists), 1);
    const QByteArray after = Bytes(List());
    QByteArray expected = before;
    // The new line goes directly under the group header and ends in a plain line feed, while the
    // lines around it keep their own line ends.
    expected.replace("[Default Applications]\r\n",
                     "[Default Applications]\r\nx-scheme-handler/vexaai=vexa-vexaai.desktop;\n");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Rule(QStringLiteral("/p/VexaPro"), 3, awuExists), 2);
    EXPECT_EQ(Rule(QStringLiteral("/p/VexaPro"), 2, awuNone), 3);
    // Registering and removing cancel out to the byte, including the missing line end at the
    // bottom.
    EXPECT_EQ(Bytes(List()), before);
    // A mapping to another program's entry is not ours to remove.
    const QByteArray others = "[Default Applications]\nx-scheme-handler/vexaai=other.desktop;";
    Put(List(), others);
    // The entry names our program, so the rule removes and answers 3, even though the mapping in
    // the list leads to another entry and has to stay.
    Put(Apps() + "/vexa-vexaai.desktop", "[Desktop Entry]\nExec=\"/p/VexaPro\" %u\n");
    EXPECT_EQ(Rule(QStringLiteral("/p/VexaPro"), 2, awuNone), 3);
    EXPECT_EQ(Bytes(List()), others);
}

TEST_F(AIProtocolStoreTest, handWrittenEntriesAreReadByTheEntryRules) {
    TAIRegistryProtocolStore store(Apps(), List());
    // The Exec of the other group, the comment and the unknown key must not disturb the reading,
    // and the scheme is found as the second type in MimeType, without a closing semicolon.
    Put(Apps() + "/vexa-vexaai.desktop",
        "# by hand\n[Desktop Entry]\nX-Unknown=1\nMimeType=text/plain;x-scheme-handler/vexaai\n"
        "Exec=\"/p/Vexa\\\\$Pro\" %u\n[Other Group]\nExec=nothing");
    Put(List(), "[Default Applications]\nx-scheme-handler/vexaai=vexa-vexaai.desktop");
    TAIProtocolKey k = store.Read("vexaai");
    EXPECT_TRUE(k.Exists);
    EXPECT_TRUE(k.UrlProtocol);
    // Two layers of escaping come off. The file holds "/p/Vexa\\$Pro" with two backslashes; the
    // rules for entry strings make them one, and the quoting rules of Exec then turn \$ into $.
    EXPECT_EQ(k.Command, "\"/p/Vexa$Pro\" %u");
    // A broken quote: the command is the Exec text as it stands.
    Put(Apps() + "/vexa-vexaai.desktop",
        "[Desktop Entry]\nMimeType=x-scheme-handler/vexaai;\nExec=\"/p/Vexa %u\n");
    k = store.Read("vexaai");
    EXPECT_EQ(k.Command, "\"/p/Vexa %u");
    EXPECT_EQ(Rule(QStringLiteral("/p/Vexa"), 3, awuExists), 1); // rewritten whole
    // Read gives the command back with its program quoted, the same form as
    // ProtocolExpectedCommand, so that the two can be compared.
    EXPECT_EQ(store.Read("vexaai").Command, "\"/p/Vexa\" %u");
}

TEST_F(AIProtocolStoreTest, theExecStartsExactlyThisProgramWhateverItsPathHolds) {
    // Each path holds something that the quoting of Exec or its field codes treat specially: a
    // blank, a quote, a dollar sign, a backquote, a per-cent sign or a backslash. The last path
    // has all of them.
    for (const QString& program :
         {QStringLiteral("/opt/My Vexa/VexaPro"), QStringLiteral("/opt/a\"b/VexaPro"),
          QStringLiteral("/opt/$HOME/VexaPro"), QStringLiteral("/opt/`id`/VexaPro"),
          QStringLiteral("/opt/100%u/VexaPro"), QStringLiteral("/opt/back\\slash/Vexa"),
          QStringLiteral("/opt/all \"$`%\\ of them/VexaPro")}) {
        SCOPED_TRACE(program.toStdString());
        ASSERT_EQ(Rule(program, 3, awuExists), 1);
        // The desktop's own reading of the entry, not only ours.
        const vexatest::TJudgeResult judged =
            vexatest::RunJudge(QStringLiteral("desktop-file-validate"), {Apps() + "/vexa-vexaai.desktop"});
        EXPECT_TRUE(judged.Ok() && judged.Out.trimmed().isEmpty()) << judged.Describe().toStdString();
        const TDesktopEntryFile file =
            ParseDesktopEntry(QString::fromUtf8(Bytes(Apps() + "/vexa-vexaai.desktop")));
        EXPECT_TRUE(file.Errors.isEmpty());
        const TDesktopEntryGroup* main = file.Group(QStringLiteral("Desktop Entry"));
        ASSERT_TRUE(main);
        QString error;
        const QStringList args = SplitDesktopExec(main->Value("Exec"), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // Exactly two arguments: a path split at its blank would give three, and an escape read
        // wrongly would change the first.
        EXPECT_EQ(args, (QStringList{program, "%u"}));
        // Quoted for a reserved character; a per-cent sign is only doubled.
        const QString exec = main->Value("Exec");
        // For /opt/100%u/VexaPro the sign is doubled to %%, so it is not taken for the field code
        // that stands for the link.
        EXPECT_EQ(exec.startsWith(u'"'), program != QLatin1String("/opt/100%u/VexaPro")) << exec.toStdString();
        // Reading the entry back has to give the very command that was written, or each start of
        // the program would write it anew. The removal after it clears the way for the next path.
        EXPECT_EQ(Rule(program, 3, awuExists), 2);
        EXPECT_EQ(Rule(program, 2, awuNone), 3);
    }
}

// The desktop's own launcher (GLib's, which file managers and xdg-open use
// on GNOME) starts the program the entry names with the link it opens,
// whatever characters the program's path holds. (Not a per-cent sign: GLib
// looks for the program under its escaped name, "%%", and finds none.)
TEST_F(AIProtocolStoreTest, theDesktopsLauncherStartsTheProgramWithTheLink) {
    for (const QString& folder : {QStringLiteral("plain"), QStringLiteral("My Vexa"), QStringLiteral("a\"b $HOME `id`"),
                                  QStringLiteral("back\\slash")}) {
        SCOPED_TRACE(folder.toStdString());
        const QString program = FDir.File(QStringLiteral("opt/") + folder + QStringLiteral("/VexaPro"));
        const QString marker = FDir.File(QStringLiteral("started"));
        // The marker of the round before would otherwise end the wait below at once.
        QFile::remove(marker);
        // The script writes its own path and its arguments, one to a line, to a temporary name and
        // then renames it. The marker therefore appears only when it is complete, and the wait
        // cannot catch it half written.
        Put(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$VEXA_TEST_MARKER.tmp\" && mv \"$VEXA_TEST_MARKER.tmp\" \"$VEXA_TEST_MARKER\"\n");
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_EQ(Rule(program, 3, awuExists), 1);
        QProcess gio;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The started program inherits the environment through gio, which is how the script learns
        // where to write.
        env.insert(QStringLiteral("VEXA_TEST_MARKER"), marker);
        gio.setProcessEnvironment(env);
        gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), Apps() + "/vexa-vexaai.desktop", QStringLiteral("vexaai://open")});
        ASSERT_TRUE(gio.waitForFinished(60000)) << "gio launch did not end";
        ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
        // gio can end before the program it started has done its work, so its exit code alone does
        // not prove a start.
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return QFileInfo::exists(marker); }, 60000)) << "the program was not started";
        // The first line is the path the launcher ran, the second its only argument. A link split
        // up or left out would change the number of lines.
        EXPECT_EQ(Bytes(marker), (program + QStringLiteral("\nvexaai://open\n")).toUtf8());
        EXPECT_EQ(Rule(program, 2, awuNone), 3);
    }
}

} // namespace
