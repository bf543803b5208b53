// The composer's attachments walked as a user handles them: two files
// attached, the tiles switched to the list with the tiles' own button and
// back with the list's, a file dropped on the body in between, nothing lost.
#include "app/tests/WalkFixture.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/utils/ShellServices.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/DropForm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vexawalk;

namespace {


// Drives one composer through both attachment views and checks after each step that the view and
// the composer's own attachment list agree on the count. The steps build on each other: two files
// are added, the walk settles on AttachmFilesFrame1, a click leads to AttachmFilesFrame2, a
// synthetic drop brings the count to three, and HideAction leads back. The view mode is a setting
// that outlives the window, so it is read before the composer opens and written back after it
// closes.
TEST_F(Walk, theAttachmentViewSwitchesToTheListAndBackWithNothingLost) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    TMailAccount* account = AddLocalMailAccount(accounts, QStringLiteral("Walk drops"));
    const quint32 listModes = Settings::Layout::AttFullMode.Get();
    ASSERT_TRUE(::OpenMessageEditor(account->GetidAccount(), -1, 0, 0, rtNone,
                                    QStringLiteral("walker@example.test?subject=Walk drops")));
    // Waits for exactly one editor, so a composer left open by an earlier case fails here instead
    // of being picked up by first().
    ASSERT_TRUE(SpinUntil([] { return MessageEditorsList().size() == 1; }, 5000)) << "no composer opened";
    TMessageEditForm* composer = MessageEditorsList().first();
    ASSERT_TRUE(SpinUntil([&] { return composer->isVisible(); }, 5000));
    ASSERT_NE(composer->AttachmFilesFrame2, nullptr);
    EXPECT_NE(composer->FDropInlineForm, nullptr);
    EXPECT_FALSE(composer->FDropAttachForm->FDropCaption.isEmpty());

    // Removed with its contents when the test returns, which is after the editors have been
    // closed.
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    // The local QFile closes as the lambda returns, so the four bytes are on disk before the path
    // is used.
    const auto file = [&](const QString& name) {
        QFile out(files.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("walk");
        return out.fileName();
    };
    composer->AttachmentsView()->AddFiles(QStringList{file(QStringLiteral("first.txt")), file(QStringLiteral("second.txt"))},
                                          0, false);
    ASSERT_EQ(composer->GetAttachmentList()->Count(), 2);
    // Whichever view shows, the tiles first.
    if (composer->AttachmentsView() != static_cast<TAttachmentsFrame*>(composer->AttachmFilesFrame1))
        composer->AttachmFilesFrame2->HideAction->trigger();
    // Holds at once if the tiles were already current; otherwise the trigger above must have
    // switched views before returning.
    ASSERT_EQ(composer->AttachmentsView(), static_cast<TAttachmentsFrame*>(composer->AttachmFilesFrame1));
    QToolButton* toList = composer->AttachmFilesFrame1->HideButton();
    ASSERT_TRUE(toList);
    ASSERT_TRUE(SpinUntil([&] { return toList->isVisible(); }, 5000));
    QTest::mouseClick(toList, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return composer->AttachmFilesFrame2->isVisible(); }, 5000)) << "the list did not show";
    EXPECT_FALSE(composer->AttachmFilesFrame1->isVisible());
    EXPECT_EQ(composer->AttachmFilesFrame2->Listed().size(), 2u);

    // A file dropped on the body joins the list.
    QMimeData data;
    // The third file is created only now, so the step from 2 to 3 can come only from the drop.
    data.setUrls({QUrl::fromLocalFile(file(QStringLiteral("third.txt")))});
    // A scroll area takes its drag and drop events on the viewport, so they are sent there and not
    // to the editor itself.
    QWidget* body = composer->FTextMode ? composer->TextEd->viewport()
                                        : static_cast<QAbstractScrollArea*>(composer->GetHTMLEd())->viewport();
    // Both events keep only a pointer to data, which must outlive them. The enter comes first, as
    // in a real drag.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(body, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the handlers have run, so the checks below need no SpinUntil.
    QCoreApplication::sendEvent(body, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(composer->FDropAttachForm->isVisible());
    EXPECT_EQ(composer->AttachmFilesFrame2->Listed().size(), 3u);

    // The list's own command shows the tiles again, all three there.
    ASSERT_NE(composer->AttachmFilesFrame2->HideAction, nullptr);
    EXPECT_FALSE(composer->AttachmFilesFrame2->HideAction->text().isEmpty());
    composer->AttachmFilesFrame2->HideAction->trigger();
    ASSERT_TRUE(SpinUntil([&] { return composer->AttachmFilesFrame1->isVisible(); }, 5000)) << "the tiles did not show";
    EXPECT_FALSE(composer->AttachmFilesFrame2->isVisible());
    EXPECT_EQ(composer->AttachmFilesFrame1->Tiles().size(), 3u);
    // Two added plus one dropped: the tiles and the underlying list must both say 3.
    EXPECT_EQ(composer->GetAttachmentList()->Count(), 3);
    SaveScreenshot(QStringLiteral("composer-attachments"), composer);
    CloseAllMessageEditors();
    // Restored once the editors are gone, so nothing they do while closing can override it.
    Settings::Layout::AttFullMode = listModes;
    accounts.DeleteAccount(account->GetidAccount());
}

} // namespace
