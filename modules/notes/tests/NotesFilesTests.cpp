// The least import and export of note files.
#include "modules/notes/NotesFiles.h"
#include "modules/notes/tests/NotesFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

TEST(NotesFilesText, readsUtf8Utf16AndFallsBackToWindows1252) {
    struct Case {
        QByteArray Bytes;
        QString Text;
    } cases[] = {
        {QByteArray("plain"), QStringLiteral("plain")},
        {QByteArray("\xEF\xBB\xBFwith mark"), QStringLiteral("with mark")},
        {QByteArray("caf\xC3\xA9"), QStringLiteral("café")},
        {QByteArray("\xFF\xFEh\0i\0", 6), QStringLiteral("hi")},
        {QByteArray("\xFE\xFF\0h\0i", 6), QStringLiteral("hi")},
        {QByteArray("caf\xE9 \x80"), QStringLiteral("café €")},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadNoteTextFile(c.Bytes), c.Text) << c.Bytes.toHex().toStdString();
}

class NotesFilesTest : public NotesFormTest {
protected:
    QString Write(const QString& Name, const QByteArray& Bytes) {
        const QString path = Dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return path;
    }
    QTemporaryDir Dir;
};

TEST_F(NotesFilesTest, eachFileBecomesANoteWithOnePageAndAFailingFileKeepsTheOnesBefore) {
    const QString txt = Write(QStringLiteral("Plain.txt"), "hello world");
    const QString rtf = Write(QStringLiteral("Styled.rtf"), "{\\rtf1\\ansi {\\b bold} text\\par}");
    const QString binary = Write(QStringLiteral("Binary.txt"), QByteArray("ab\0cd", 5));
    const QStringList ids = ImportNoteFilesLeast(*Program, {txt, rtf}, Tree, 0);
    ASSERT_EQ(ids.size(), 2);
    TNoteList list(*Program);
    list.Load(ids.join(u','));
    list.LoadTabs(true);
    QStringList titles;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        titles << list.Get(i)->Title();
        ASSERT_EQ(list.Get(i)->Tabs().Count(), 1);
    }
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Plain"), QStringLiteral("Styled")}));
    TNote* styled = static_cast<TNote*>(list.FindItem(ids[1].toLongLong()));
    EXPECT_TRUE(styled->Tabs().Get(0)->Text().contains(QStringLiteral("bold text")));
    const qint64 before = Int(QStringLiteral("select count(*) from NOTES"));
    try {
        ImportNoteFilesLeast(*Program, {txt, binary, rtf}, Tree, 0);
        ADD_FAILURE() << "a binary file was imported";
    } catch (const EVexaError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Binary.txt")));
    }
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES")), before + 1);
    EXPECT_THROW(ImportNoteFilesLeast(*Program, {Dir.filePath(QStringLiteral("gone.md"))}, Tree, 0), EVexaError);
}

TEST_F(NotesFilesTest, theViewsNotesExportAsOneDocxAndOtherExtensionsAreRefused) {
    NewNote(QStringLiteral("One"), 0, 0, {QStringLiteral("first page")});
    NewNote(QStringLiteral("Two"), 0, 0, {QStringLiteral("second page")});
    TNoteView view(*Program, false, false);
    view.Load(0);
    view.Notes().LoadAll();
    const QString docx = Dir.filePath(QStringLiteral("all.docx"));
    EXPECT_EQ(ExportNotesLeast(view, docx, true), 2);
    QFile f(docx);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(2), QByteArray("PK"));
    EXPECT_THROW(ExportNotesLeast(view, Dir.filePath(QStringLiteral("all.pdf")), true), EVexaError);
}

} // namespace
