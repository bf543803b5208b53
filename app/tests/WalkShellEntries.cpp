// Steps of the main window that a module serves through the shell's service
// table, given as a user gives them in the assembled program: the zoom-reset
// key over a note, a password group opened from elsewhere (a link, the
// search, the history), and the sender pictures following a changed contact.
#include "app/tests/WalkFixture.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/PassEntry.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsLayout.h"
#include "mail/model/MailIcons.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/notes/NotesFrm.h"
#include "modules/passwords/PassGroupDlg.h"
#include "ui/foundation/forms/TreeForm.h"
#include "ui/shell/ProgramWindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <gtest/gtest.h>

using namespace vexawalk;

// Ctrl+Shift+0 over the notes takes the editor back to a hundred per cent.
TEST_F(Walk, theZoomResetKeyTakesTheNoteEditorBackToAHundredPerCent) {
    OpenFromGoMenu(vmNotes);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ClickShownRow(QStringLiteral("Welcome")));
    auto* notes = dynamic_cast<TNotesForm*>(Form().ActiveForm());
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return notes->FocusedNote() != nullptr; }, 5000));
    Settings::Layout::NotesScalePercent.Set(175);
    QAction* reset = Form().CommandAction(QStringLiteral("ZoomResetHK"));
    ASSERT_NE(reset, nullptr) << "the main window has no zoom-reset key";
    EXPECT_EQ(reset->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0));
    reset->trigger();
    EXPECT_EQ(Settings::Layout::NotesScalePercent.Get(), 100) << "the key left the note editor's zoom as it was";
}

// A password group opened by its identifier, as a link or a search result
// opens it: the group's own dialog shows it, and its change is stored.
TEST_F(Walk, aPasswordGroupOpenedFromElsewhereEditsInItsDialog) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    qint64 group = 0;
    {
        TPassGroupList groups(*db);
        TPassGroup* g = groups.AddNew();
        g->SetTitle(QStringLiteral("Walk opened group"));
        groups.Store(false);
        group = g->idItem();
    }
    bool shown = false;
    QString caption;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TPassGroupDialog*>(Modal);
        if (!dialog || shown) return false;
        shown = true;
        caption = dialog->TitleEd->text();
        dialog->TitleEd->setText(QStringLiteral("Walk renamed group"));
        dialog->OKBtn->click();
        return true;
    });
    Form().EditItem(group, itPassGroup, false, QString(), nullptr);
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "no group dialog opened";
    SetModalHandler({});
    EXPECT_EQ(caption, QStringLiteral("Walk opened group"));
    TPassGroupList stored(*db);
    stored.Load(QString::number(group));
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(static_cast<TPassGroup*>(stored.Get(0))->Title(), QStringLiteral("Walk renamed group"));
    CloseOtherWindows();
}

// The sender pictures are kept in memory, read once from the database: when
// a contact changes they are let go, so a picture another copy of the
// program stored meanwhile shows from the next painting on.
TEST_F(Walk, aChangedContactHasTheSenderPicturesReadAgain) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    const QString address = QStringLiteral("ann.walk@example.test");
    ASSERT_NE(ProgramMailIcons(), nullptr);
    ASSERT_EQ(ProgramMailIcons()->Peek(address), nullptr);
    {
        // Another copy of the program: its store writes the icon as it goes.
        TMailIconList other(*db);
        ASSERT_NE(other.FindIcon(address, QStringLiteral("Ann Walk")), nullptr);
    }
    EXPECT_EQ(ProgramMailIcons()->Peek(address), nullptr) << "the kept pictures were read again without a change";
    {
        TContactList contacts(*db);
        TContact* c = contacts.AddNew();
        c->SetFieldByID(1, QStringLiteral("Ann"));
        c->SetFieldByID(2, QStringLiteral("Walk"));
        contacts.Store(false);
    }
    // The database's change event reaches the main window, which lets the kept ones go.
    EXPECT_TRUE(SpinUntil([&] { return ProgramMailIcons()->Peek(address) != nullptr; }, 20000))
        << "the sender pictures were kept after a contact changed";
}
