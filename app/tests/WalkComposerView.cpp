// The composer's View menu, toolbars and keys walked as a user uses them:
// Cc and Bcc shown and hidden from the View menu, the bars switched off and
// on, the zoom entries, the format toolbar narrowed into its overflow menus
// (each opened, every entry captioned), the toolbar chooser on a right
// click, and the menu bar shown for a moment by Alt.
#include "app/tests/WalkFixture.h"

#include "core/db/schema/Database.h"
#include "core/settings/SettingsMail.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "modules/editor/ToolbarChooser.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace vexawalk;

namespace {

QMenu* MenuOf(QMenuBar* Bar, const QString& Name) {
    for (QAction* A : Bar->actions())
        if (A->menu() && A->menu()->objectName() == Name) return A->menu();
    return nullptr;
}

QAction* EntryNamed(QMenu* Menu, const QString& Name) {
    for (QAction* A : Menu->actions()) {
        if (A->objectName() == Name) return A;
        if (A->menu())
            if (QAction* Inner = EntryNamed(A->menu(), Name)) return Inner;
    }
    return nullptr;
}

TEST_F(Walk, theComposersViewMenuToolbarsZoomAndKeysWork) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk view"));
    const bool menuBar = Settings::MsgEdit::ShowMenuBar.Get();
    const bool cc = Settings::MsgEdit::ShowCcField.Get(), bcc = Settings::MsgEdit::ShowBccField.Get();
    const bool htmlDefault = Settings::Mail::DefTextFormat.Get();
    Settings::Mail::DefTextFormat = false;
    ASSERT_TRUE(::OpenMessageEditor(account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("walker@example.test?subject=Walk view")));
    ASSERT_TRUE(SpinUntil([] { return MessageEditorsList().size() == 1; }, 5000)) << "no composer opened";
    TMessageEditForm* composer = MessageEditorsList().first();
    ASSERT_TRUE(SpinUntil([&] { return composer->isVisible(); }, 5000));
    ASSERT_NE(composer->TopPan, nullptr);
    QMenu* view = MenuOf(composer->TopPan, QStringLiteral("ViewMI"));
    ASSERT_NE(view, nullptr);
    emit view->aboutToShow();

    // Cc and Bcc from the View menu: shown below To, hidden again.
    QAction* showCc = EntryNamed(view, QStringLiteral("ShowCcMI"));
    QAction* showBcc = EntryNamed(view, QStringLiteral("ShowBccMI"));
    ASSERT_TRUE(showCc && showBcc);
    EXPECT_FALSE(showCc->text().isEmpty());
    const bool ccShown = composer->CcPan->isVisible();
    showCc->trigger();
    EXPECT_NE(composer->CcPan->isVisible(), ccShown);
    showBcc->trigger();
    showBcc->trigger();
    showCc->trigger();
    EXPECT_EQ(composer->CcPan->isVisible(), ccShown);

    // The bars off and on, each entry captioned.
    for (const char* name : {"ShowStdBtnMI", "ShowFormBarMI", "MenuBarMI", "CustomizeToolbarMI", "ZoomInMI", "ZoomOutMI",
                             "ZoomResetMI"}) {
        QAction* entry = EntryNamed(view, QString::fromLatin1(name));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_FALSE(entry->text().isEmpty()) << name;
    }
    QAction* stdBtn = EntryNamed(view, QStringLiteral("ShowStdBtnMI"));
    stdBtn->trigger();
    EXPECT_FALSE(composer->StdBB->isVisible());
    stdBtn->trigger();
    EXPECT_TRUE(composer->StdBB->isVisible());
    QAction* formBar = EntryNamed(view, QStringLiteral("ShowFormBarMI"));
    formBar->trigger();
    EXPECT_FALSE(composer->FormatTB->isVisible());
    formBar->trigger();
    EXPECT_TRUE(composer->FormatTB->isVisible());

    // The zoom entries on the HTML body.
    ASSERT_FALSE(composer->FTextMode);
    EntryNamed(view, QStringLiteral("ZoomInMI"))->trigger();
    EXPECT_EQ(composer->FScalePrecent, 115);
    EntryNamed(view, QStringLiteral("ZoomOutMI"))->trigger();
    EntryNamed(view, QStringLiteral("ZoomOutMI"))->trigger();
    EXPECT_EQ(composer->FScalePrecent, 87);
    EntryNamed(view, QStringLiteral("ZoomResetMI"))->trigger();
    EXPECT_EQ(composer->FScalePrecent, 100);

    // A narrow window: the overflow menus take entries and open captioned.
    composer->resize(360, composer->height());
    ASSERT_TRUE(SpinUntil([&] { return composer->FormatTB->width() <= 360; }, 5000));
    Spin(50);
    composer->LayoutFormatToolbar();
    bool opened = false;
    for (QMenu* more : {composer->FontMoreSMI, composer->ParaMoreSMI}) {
        ASSERT_NE(more, nullptr);
        emit more->aboutToShow();
        for (QAction* entry : more->actions())
            if (entry->isVisible()) {
                EXPECT_FALSE(entry->text().isEmpty());
                opened = true;
            }
    }
    EXPECT_TRUE(opened) << "nothing moved into the overflow menus";
    emit composer->AlignSMI->aboutToShow();
    for (QAction* entry : composer->AlignSMI->actions()) EXPECT_FALSE(entry->text().isEmpty());
    // The chooser on a right click closes as Escape would.
    QTimer::singleShot(200, [] {
        if (TSelTBItemsDialog* chooser = ToolbarItemChooser()) chooser->reject();
    });
    composer->FormatTBMouseDown(composer->FormatTB->mapToGlobal(QPoint(4, 4)));
    composer->resize(900, composer->height());
    Spin(50);

    // Alt shows the hidden menu bar for a moment.
    if (Settings::MsgEdit::ShowMenuBar.Get()) composer->MenuBarMIClick();
    EXPECT_FALSE(composer->TopPan->isVisible());
    composer->SubjectCB->setFocus();
    QTest::keyPress(composer->SubjectCB, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(composer->TopPan->isVisible());
    QTest::keyRelease(composer->SubjectCB, Qt::Key_Alt);
    composer->TopPan->setActiveAction(nullptr);
    EXPECT_TRUE(SpinUntil([&] { return !composer->TopPan->isVisible(); }, 3000)) << "the menu bar stayed";
    SaveScreenshot(QStringLiteral("composer-view"), composer);
    CloseAllMessageEditors();
    Settings::MsgEdit::ShowMenuBar = menuBar;
    Settings::MsgEdit::ShowCcField = cc;
    Settings::MsgEdit::ShowBccField = bcc;
    Settings::Mail::DefTextFormat = htmlDefault;
    accounts.DeleteAccount(account->GetidAccount());
}

} // namespace
