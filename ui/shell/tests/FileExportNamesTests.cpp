// The names the note and mail exports give their files, and the path rules
// that keep every file inside the folder the user chose.
#include "ui/shell/FileExportNames.h"

#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The name a plain scan from 1 over the names given out so far finds.
QString ScanName(QSet<QString>& Taken, const QString& Base, const QString& Extension) {
    QString name = Base + Extension;
    // The number restarts at 1 on each call, and the extension is part of the compared name. With
    // "a.md" and "a-1.md" in Taken, base "a" tries both and returns "a-2.md".
    for (int n = 1; Taken.contains(name); ++n) name = Base + u'-' + QString::number(n) + Extension;
    Taken.insert(name);
    return name;
}

TEST(FileExportNames, uniqueNamesCountPerBaseAndSkipNamesTakenByOtherBases) {
    TExportNameList names(QStringLiteral(".rtf"));
    EXPECT_EQ(names.UniqueExportName(QStringLiteral("s")), QStringLiteral("s.rtf"));
    EXPECT_EQ(names.UniqueExportName(QStringLiteral("s")), QStringLiteral("s-1.rtf"));
    // A subject that looks like a counted name takes the next free one.
    EXPECT_EQ(names.UniqueExportName(QStringLiteral("s-2")), QStringLiteral("s-2.rtf"));
    // The count for "s" stands at 1, but "s-2.rtf" went to the subject "s-2", so the third "s"
    // moves on to 3. Likewise "s-1" finds its plain name used by the second "s" and becomes
    // "s-1-1.rtf".
    EXPECT_EQ(names.UniqueExportName(QStringLiteral("s")), QStringLiteral("s-3.rtf"));
    EXPECT_EQ(names.UniqueExportName(QStringLiteral("s-1")), QStringLiteral("s-1-1.rtf"));
    EXPECT_EQ(names.Count(), 5);
}

TEST(FileExportNames, uniqueNamesEqualAScanFromOne) {
    QRandomGenerator random(7);
    // The bases are picked to collide: a repeated "a" yields "a-1.md", which is also the plain
    // name of base "a-1", whose own repeat yields "a-1-1.md".
    const QStringList bases = {QStringLiteral("a"), QStringLiteral("a-1"), QStringLiteral("a-2"),
                               QStringLiteral("a-1-1"), QStringLiteral("b"), QStringLiteral("a-3")};
    TExportNameList names(QStringLiteral(".md"));
    QSet<QString> taken;
    for (int i = 0; i < 2000; ++i) {
        const QString& base = bases[random.bounded(int(bases.size()))];
        // Both sides remember what they gave out, so one difference can shift the names after it;
        // the assertion stops at the first. The fixed seed makes that index repeatable.
        ASSERT_EQ(names.UniqueExportName(base), ScanName(taken, base, QStringLiteral(".md"))) << i;
    }
}

TEST(FileExportNames, noteNamesFollowTheFourSchemes) {
    TNoteNameParts top;
    top.Subject = QStringLiteral("Plan");
    top.TreeName = QStringLiteral("Work");
    top.Path = QStringLiteral("\\");
    top.Created = TDateTime::Encode(2026, 3, 4, 5, 6);
    TNoteNameParts child = top;
    child.Path = QStringLiteral("\\Projects\\Q1\\");
    TNoteNameParts orphan = top;
    // An empty path must give the same name as the lone backslash of a top-level note, without a
    // second "-" in scheme 3.
    orphan.Path.clear();
    const QString folder = QStringLiteral("/x/");
    const struct {
        int Naming;
        const TNoteNameParts* Note;
        const char* Expected;
    } rows[] = {
        {0, &top, "/x/Plan"},
        {1, &top, "/x/7-Plan"},
        {2, &top, "/x/Plan_202603040506"},
        // A top-level note: nothing between the "-" and the subject.
        {3, &top, "/x/Work-Plan"},
        {3, &child, "/x/Work-Projects-Q1-Plan"},
        {3, &orphan, "/x/Work-Plan"},
    };
    // The number 7 goes to every row but shows up only in scheme 1.
    for (const auto& row : rows)
        EXPECT_EQ(NoteExportFileName(folder, row.Naming, 7, *row.Note), QString::fromUtf8(row.Expected)) << row.Naming;
    EXPECT_EQ(PageExportFileName(QStringLiteral("/x/Plan"), QStringLiteral("p:1")), QStringLiteral("/x/Plan_p_1"));
}

TEST(FileExportNames, hostileSubjectsBecomeOneNameInsideTheFolder) {
    vexatest::TempFolder folder;
    const QString base = folder.Path() + u'/';
    const QString longSubject(400, u'x');
    // An empty subject, "." and ".." become "_" as a whole. In longer subjects each separator or
    // control character is replaced one for one, and dots stay: the three slashes of
    // "../../etc/passwd" give ".._.._etc_passwd". 400 characters are cut to 150.
    const struct {
        QString Subject;
        QString Expected;
    } rows[] = {
        {QStringLiteral(".."), QStringLiteral("_")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QString(), QStringLiteral("_")},
        {QStringLiteral("a/b"), QStringLiteral("a_b")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {QStringLiteral("a\\b"), QStringLiteral("a_b")},
        {QStringLiteral("tab\there\nline"), QStringLiteral("tab_here_line")},
        {longSubject, QString(150, u'x')},
    };
    for (const auto& row : rows) {
        TNoteNameParts note;
        note.Subject = row.Subject;
        const QString name = NoteExportFileName(base, 0, 1, note);
        EXPECT_EQ(name, base + row.Expected) << row.Subject.left(20).toStdString();
        // None of these files exists on disk, so the check must also work for a path that is yet
        // to be created.
        EXPECT_TRUE(PathInsideFolder(base, name + QStringLiteral(".rtf"))) << name.toStdString();
    }
}

TEST(FileExportNames, pathsOutsideTheFolderAreRecognised) {
    vexatest::TempFolder folder;
    const QString base = folder.Path() + QStringLiteral("/export");
    ASSERT_TRUE(QDir().mkpath(base));
    EXPECT_TRUE(PathInsideFolder(base, base + QStringLiteral("/a.eml")));
    EXPECT_TRUE(PathInsideFolder(base + u'/', base + QStringLiteral("/new/b.eml")));
    // The folder itself does not count as inside. The "/export/../a.eml" path resolves to its
    // parent, and "exported.eml" shares only the leading letters "export", so a plain prefix
    // comparison would not do.
    EXPECT_FALSE(PathInsideFolder(base, base));
    EXPECT_FALSE(PathInsideFolder(base, base + QStringLiteral("/../a.eml")));
    EXPECT_FALSE(PathInsideFolder(base, folder.Path() + QStringLiteral("/exported.eml")));
    // A link inside the folder that points out of it leaves it.
    ASSERT_TRUE(QFile::link(folder.Path(), base + QStringLiteral("/out")));
    // As text this path begins with the base; only following the link shows that it leads to the
    // parent folder.
    EXPECT_FALSE(PathInsideFolder(base, base + QStringLiteral("/out/a.eml")));
}

TEST(FileExportNames, mailFoldersAreMirroredInsideTheExportFolder) {
    vexatest::TempFolder folder;
    const QString base = folder.Path() + u'/';
    // Backslashes separate the levels, while a slash within a level becomes "_". A leading
    // "[Gmail]" is dropped in any letter case, but one further down is kept. For "[gmail]" alone
    // nothing remains, so the mail goes into the export folder itself.
    const struct {
        const char* FolderPath;
        const char* Relative;
    } rows[] = {
        {"[GMAIL]\\x", "x/"},
        {"[Gmail]\\Sent Mail", "Sent Mail/"},
        {"Inbox\\[Gmail]", "Inbox/[Gmail]/"},
        {"..", "_/"},
        {"..\\..\\tmp", "_/_/tmp/"},
        {"a/b\\c", "a_b/c/"},
        {"[gmail]", ""},
    };
    for (const auto& row : rows) {
        QString relative;
        ASSERT_TRUE(MirrorMailFolder(base, QString::fromUtf8(row.FolderPath), relative)) << row.FolderPath;
        EXPECT_EQ(relative, QString::fromUtf8(row.Relative)) << row.FolderPath;
        EXPECT_TRUE(QFileInfo(base + relative).isDir()) << row.FolderPath;
    }
    // Nothing was made beside the export folder.
    QDir parent(folder.Path());
    QStringList made = parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    made.sort();
    // Seven rows leave five top-level folders: "_" serves both rows that start with "..", and
    // "[gmail]" adds none. The order is by character code, so "_" sorts between capitals and small
    // letters.
    EXPECT_EQ(made, QStringList({QStringLiteral("Inbox"), QStringLiteral("Sent Mail"), QStringLiteral("_"),
                           QStringLiteral("a_b"), QStringLiteral("x")}));
}

TEST(FileExportNames, messagesOfOneMinuteAndSubjectGetDistinctFilesNeverOverwritten) {
    vexatest::TempFolder folder;
    const QString name = folder.Path() + u'/'
        + MessageExportFileName(TDateTime::Encode(2026, 12, 1, 9, 30, 15), QStringLiteral("Hi: you"), QStringLiteral(".eml"));
    EXPECT_EQ(QFileInfo(name).fileName(), QStringLiteral("2026_12_01_09_30 Hi_ you.eml"));
    // CreateExportFile takes the name by reference and changes it when the file exists, so each
    // call gets its own copy of the same wanted name.
    QString first = name;
    QString second = name;
    QString error;
    QFile a;
    QFile b;
    ASSERT_TRUE(CreateExportFile(a, first, error)) << error.toStdString();
    a.write("first");
    a.close();
    ASSERT_TRUE(CreateExportFile(b, second, error)) << error.toStdString();
    EXPECT_EQ(first, name);
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("2026_12_01_09_30 Hi_ you-1.eml"));
    // Reading the first file back shows that creating the second neither emptied nor replaced it.
    QFile check(first);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("first"));
    // Without a date and a subject the name must still end in the extension; the rest of it is
    // left open here.
    EXPECT_EQ(QFileInfo(MessageExportFileName(TDateTime(), QString(), QStringLiteral(".eml"))).suffix(),
              QStringLiteral("eml"));
}

TEST(FileExportNames, aFileThatCannotBeCreatedIsReported) {
    vexatest::TempFolder folder;
    QFile blocker(folder.File(QStringLiteral("notafolder")));
    // A plain file stands where the folder should be, so no numbered name could be created either.
    // The search for a free name has to end with an error instead of counting on.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString name = folder.File(QStringLiteral("notafolder/a.eml"));
    QFile file;
    QString error;
    EXPECT_FALSE(CreateExportFile(file, name, error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
