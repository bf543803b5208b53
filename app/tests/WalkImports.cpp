/*
 * Runs the four CSV imports of the File menu by mouse and checks that the column dialog comes up
 * over a small file written for the purpose. The two dialog entries that would ask for a file are
 * replaced by closures that answer with that file's path, and the modal handler catches the import
 * dialog, notes its size and title and cancels it. The menu clicker returns a text instead of
 * asserting, so the caller can report what blocked the way and still test the command by
 * triggering it directly.
 */
#include "app/tests/WalkImports.h"

#include "app/tests/WalkFixture.h"
#include "exchange/import/ImportCSVDlg.h"
#include "ui/shell/ProgramWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace vexawalk {
namespace {

// Opens File, then Import, then the submenu that holds the command, each
// with the mouse as a user does, and clicks the command; what was not there
// to click, or an empty text. The Import submenu places some commands only
// as it opens, so each level is searched once it shows.
QString ClickThroughImportMenu(QAction* Command) {
    QMenuBar* bar = Form().Control<QMenuBar>(QStringLiteral("TBXToolbar1"));
    QMenu* file = Form().Control<QMenu>(QStringLiteral("FileMI"));
    if (!bar || !file) return QStringLiteral("the main window has no File menu");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
    if (!SpinUntil([&] { return file->isVisible(); }, 5000)) return QStringLiteral("the File menu did not open");
    QMenu* import = Form().Control<QMenu>(QStringLiteral("FileImpMI"));
    // The submenu can exist without hanging in the File menu, so finding it by name is not enough:
    // the menu must hold its action and show it.
    if (!import || !file->actions().contains(import->menuAction()) || !import->menuAction()->isVisible())
        return QStringLiteral("the File menu offers no Import submenu");
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(import->menuAction()).center());
    if (!SpinUntil([&] { return import->isVisible(); }, 5000)) return QStringLiteral("the Import submenu did not open");
    QMenu* kind = nullptr;
    for (QAction* entry : import->actions())
        if (entry->menu() && entry->menu()->actions().contains(Command)) kind = entry->menu();
    if (!kind || !kind->menuAction()->isVisible()) return QStringLiteral("no submenu of Import offers the command");
    QTest::mouseClick(import, Qt::LeftButton, {}, import->actionGeometry(kind->menuAction()).center());
    if (!SpinUntil([&] { return kind->isVisible(); }, 5000))
        return QStringLiteral("the submenu %1 did not open").arg(kind->title());
    if (!Command->isVisible() || !Command->isEnabled()) return QStringLiteral("the command is hidden or off");
    QTest::mouseClick(kind, Qt::LeftButton, {}, kind->actionGeometry(Command).center());
    // Empty says only that the command was clicked. Whether a dialog came of it is for the caller
    // to wait for.
    return QString();
}

} // namespace

void OpenEachCSVImportFromTheFileMenu() {
    const QString path = RootFolder() + QStringLiteral("/walk-import.csv");
    {
        // The block ends the QFile's life, which flushes and closes it before an import reads the
        // path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Three fields split by semicolons, one caption line and two data lines: hence the 3
        // columns and at least 2 rows expected below, whether or not the caption is taken as a
        // row.
        file.write("Title;Place;Note\r\nLunch;Cafe;first\r\nTalk;Hall;second\r\n");
    }
    // The old entries are kept as copies because the closures refer to the local path, which ends
    // with this function.
    const auto savedFiles = MainWindowDialogs().Files;
    const auto savedCSV = MainWindowDialogs().OpenCSV;
    MainWindowDialogs().Files = [&](QWidget*, const TFileDialogRequest&, QStringList& Files) {
        Files = QStringList{path};
        return true;
    };
    MainWindowDialogs().OpenCSV = [&](QWidget*, const QString&, QString& FileName) {
        FileName = path;
        return true;
    };
    const char* commands[] = {"FileImpContCSVMI", "FileImpPassCSVMI", "FileImpTasksCSVMI", "FileImpToDosCSVMI"};
    for (const char* name : commands) {
        SCOPED_TRACE(name);
        QAction* command = Form().CommandAction(QString::fromLatin1(name));
        ASSERT_NE(command, nullptr);
        struct {
            bool Shown = false;
            int Columns = 0;
            int Rows = 0;
            QString Title;
        } seen;
        // Set before the click, since a modal dialog can hold the click in its own event loop
        // until it is closed. Only the first import dialog is recorded.
        SetModalHandler([&](QWidget* Modal) {
            auto* dialog = dynamic_cast<TImportCSVDialog*>(Modal);
            if (!dialog || seen.Shown) return false;
            seen = {true, dialog->FieldsVT->model()->columnCount(), dialog->FieldsVT->model()->rowCount(),
                    dialog->windowTitle()};
            dialog->CancelBtn->click();
            return true;
        });
        const QString fault = ClickThroughImportMenu(command);
        if (!fault.isEmpty()) {
            ADD_FAILURE() << MenuPath(command).toStdString() << ": " << fault.toStdString();
            // Menus left open halfway would take the input meant for the dialog, so they are
            // closed from the topmost down before the command runs directly.
            for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
                popup->close();
            command->trigger();
        }
        EXPECT_TRUE(SpinUntil([&] { return seen.Shown; }, 10000)) << "no CSV import dialog opened";
        // The handler refers to this round's seen and must not be called after it.
        SetModalHandler({});
        EXPECT_EQ(seen.Columns, 3);
        // Contacts and password entries have no header detection: the
        // caption row is a row until the box is checked.
        EXPECT_GE(seen.Rows, 2);
        EXPECT_FALSE(seen.Title.isEmpty());
        CloseOtherWindows();
    }
    MainWindowDialogs().Files = savedFiles;
    MainWindowDialogs().OpenCSV = savedCSV;
    QFile::remove(path);
}

} // namespace vexawalk
