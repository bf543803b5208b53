// The composer's menu bar and main toolbar: captions and pictures of every
// entry, entries driving the window's commands, the toolbar layout kept in
// the settings (customised back to the default it is stored empty; entries
// the layout names but the toolbar lacks are skipped), the remove entry,
// the View menu's switches, the shortcut settings and the drop zones.
#include "mail/messages/MessageToolbar.h"
#include "mail/messages/MsgEditFrm.h"
#include "modules/frames/DropForm.h"
#include "mail/messages/MsgFrm.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "ui/foundation/pickers/SelContEmailDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "mail/window/AttachmentRegistry.h"
#include "mail/window/MessageWindowHooks.h"
#include "mail/model/Message.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentsFrame.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "core/platform/richtext/RVDocument.h"
#include "mail/messages/WebBrowser.h"
#include <QTextBlock>
#include <QTextCursor>
#include "ui/shell/MainImageLists.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// Each test drives real composer windows on top of the mail window fixture. SetUp stores an
// account with one identity, Open() makes a composer from it, and TearDown puts back the
// process-wide state. Settings, shortcuts and hooks outlive a window, so a test changes them first
// and then opens another composer to see their effect.
class ComposerBars : public vexatest::MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        vexatest::UseEnglishTexts();
        // Taken before a test can change the keys; TearDown writes this copy back.
        FShortCuts = ShortCutSettings();
        Account = AddAccount(QStringLiteral("Work"), 0, false);
        TMailIdentity* Id = Account->GetIdentities().AddNew();
        Id->SetidAccount(Account->GetidAccount());
        Id->SetEmail(QStringLiteral("me@example.org"));
        Id->SetUserName(QStringLiteral("Me"));
        // The identity is stored with its account id before the account names it as its own, and
        // the account is then stored again to keep that link.
        Account->GetIdentities().Store(false);
        Account->SetidIdentity(Id->GetidIdentity());
        Account->Store(false);
        // Composers open in plain text unless a test changes this; the tests that assert FTextMode
        // rely on it.
        Settings::Mail::DefTextFormat = true;
        InstallMessageEditor();
    }
    // The windows go first, while the settings they were opened with still stand. The deferred
    // deletes are delivered by hand because no event loop runs here to do it. A test that writes a
    // setting not reset below must add it, or the value reaches the next test.
    void TearDown() override {
        CloseAllMessageEditors();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The hook is static, and one test gives it a lambda that captures a local by reference,
        // so it must not stay set once that test has ended.
        TMessageToolbar::CustomizeDialogHook() = nullptr;
        SetShortCutSettings(FShortCuts);
        Settings::Mail::MsgEditToolbarOrder.Reset();
        Settings::Mail::BackColor.Reset();
        for (TBoolSetting* S : {&Settings::Mail::DefTextFormat, &Settings::Mail::MsgEditToolbarHideText,
                                &Settings::MsgEdit::ShowMenuBar, &Settings::MsgEdit::ShowStdBtn,
                                &Settings::MsgEdit::ShowFormBar, &Settings::MsgEdit::ShowCcField,
                                &Settings::MsgEdit::ShowBccField})
            S->Reset();
        MailWindowBaseTest::TearDown();
    }
    // Opens a new message to one recipient and returns its window. The result is null when opening
    // fails or when the list of editors did not grow by exactly one, so callers assert it before
    // use. The new window is taken from the end of that list.
    TMessageEditForm* Open() {
        const int Before = int(MessageEditorsList().size());
        if (!::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, QStringLiteral("ann@example.org")))
            return nullptr;
        if (MessageEditorsList().size() != Before + 1) return nullptr;
        TMessageEditForm* F = MessageEditorsList().last();
        F->resize(1600, 600);
        // Lets the resize and the pending layout work take effect, so that a caller can read the
        // geometry of toolbar buttons at once.
        QCoreApplication::processEvents();
        return F;
    }
    // Splits a layout such as "-2909,-6039" into its tags. Empty parts are skipped, so an empty
    // layout gives an empty list and not a list holding one empty string.
    static QStringList Tags(const QString& Layout) { return Layout.split(u',', Qt::SkipEmptyParts); }
    // The entries of a menu and of its submenus, separators left out.
    static void Entries(QMenu* Menu, QList<QAction*>& Out) {
        for (QAction* A : Menu->actions()) {
            if (A->isSeparator()) continue;
            // An entry that opens a submenu is listed itself, ahead of the submenu's entries, so
            // its own caption is checked too.
            Out << A;
            if (A->menu()) Entries(A->menu(), Out);
        }
    }

    TMailAccount* Account = nullptr;
    TShortCutSettings FShortCuts;
};

TEST_F(ComposerBars, theMenuBarHoldsItsEightMenusAndEveryEntryHasACaptionOfTheLanguageFile) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->TopPan);
    QStringList Titles;
    for (QAction* Menu : F->TopPan->actions()) Titles << Menu->text();
    // The order counts as well as the texts: the checks at the end take the File menu at position
    // 0 and the Edit menu at position 1.
    const QStringList Want{GetLangStr(100), GetLangStr(20),  GetLangStr(805),  GetLangStr(130),
                           GetLangStr(140), GetLangStr(1413), GetLangStr(1305), GetLangStr(4404)};
    EXPECT_EQ(Titles, Want);
    // isVisibleTo asks whether the bar would show if the window did, so the answer does not depend
    // on the window being on the screen.
    EXPECT_EQ(F->TopPan->isVisibleTo(F), Settings::MsgEdit::ShowMenuBar.Get());
    int Count = 0;
    for (QAction* Menu : F->TopPan->actions()) {
        if (!Menu->menu()) continue;
        // The menu is never opened here, so the signal is sent by hand to let its handlers fill or
        // update the entries before they are read.
        emit Menu->menu()->aboutToShow();
        QList<QAction*> All;
        Entries(Menu->menu(), All);
        for (QAction* A : All) {
            SCOPED_TRACE(A->objectName().toStdString());
            EXPECT_FALSE(A->text().trimmed().isEmpty()) << "in " << Menu->text().toStdString();
            // An entry with a Tag shows the language text the Tag names.
            if (TagOf(A) < 0) EXPECT_EQ(A->text(), GetLangStr(-TagOf(A)));
            ++Count;
        }
    }
    // Keeps the loop above from passing on empty or nearly empty menus.
    EXPECT_GT(Count, 40);
    // The menus hold the window's own commands: one action, one state.
    QList<QAction*> Edit;
    Entries(F->TopPan->actions().at(1)->menu(), Edit);
    EXPECT_TRUE(Edit.contains(F->UndoAC));
    EXPECT_TRUE(Edit.contains(F->PasteAsQuoteAC));
    QList<QAction*> File;
    Entries(F->TopPan->actions().at(0)->menu(), File);
    EXPECT_TRUE(File.contains(F->SendAC));
    EXPECT_TRUE(File.contains(F->FileSaveTemplateMI));
}

TEST_F(ComposerBars, everyMainToolbarButtonHasACaptionAndItsPictureAndDrivesItsCommand) {
    vexatest::TTestImageLists Lists;
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->StdBB);
    // The indices for which the button list really has a picture. An icon is demanded below only
    // for an entry whose ImageIndex is among them; an entry without the property counts as -1 and
    // is not asked for one.
    const QList<int> Pictures = MainImageListPictures(TMainImageList::ButtonsIL);
    int Buttons = 0;
    for (QAction* Item : F->StdBB->actions()) {
        if (IsToolbarSeparator(Item)) continue;
        QWidget* W = F->StdBB->widgetForAction(Item);
        ASSERT_TRUE(W) << Item->objectName().toStdString();
        auto* B = qobject_cast<QToolButton*>(W);
        // The priority box is the one widget on the bar allowed not to be a tool button. It has no
        // caption to check, only a hint.
        if (!B) {
            EXPECT_EQ(W, F->PriorityCB);
            EXPECT_FALSE(W->toolTip().isEmpty());
            continue;
        }
        SCOPED_TRACE(Item->objectName().toStdString());
        ++Buttons;
        EXPECT_FALSE(B->text().trimmed().isEmpty());
        EXPECT_NE(TagOf(Item), 0) << "the layout names every entry by its tag";
        // A tag is the negated number of its language text: tag -6039 shows text 6039. The format
        // switch is left out because its caption changes with the mode, so its button is compared
        // with text 6271 in plain text and 6270 in HTML.
        if (Item != F->FStdBar->BarItem(F->SwitchFormat)) EXPECT_EQ(Item->text(), GetLangStr(-TagOf(Item)));
        else EXPECT_EQ(B->text(), GetLangStr(F->FTextMode ? 6271 : 6270)) << "the switch offers the other mode";
        EXPECT_FALSE(B->toolTip().isEmpty());
        const int Image = Item->property("ImageIndex").isValid() ? Item->property("ImageIndex").toInt() : -1;
        if (Image >= 0 && Pictures.contains(Image)) EXPECT_FALSE(B->icon().isNull());
    }
    EXPECT_GE(Buttons, 9);
    EXPECT_EQ(F->SendBtn->text(), GetLangStr(6039));
    // This mode splits the button: a click runs the default action, and the arrow beside it opens
    // that action's menu, where sending later is found.
    EXPECT_EQ(F->SendBtn->popupMode(), QToolButton::MenuButtonPopup);
    ASSERT_TRUE(F->SendBtn->defaultAction() && F->SendBtn->defaultAction()->menu());
    EXPECT_TRUE(F->SendBtn->defaultAction()->menu()->actions().contains(F->SendLaterAC));
    EXPECT_FALSE(F->SelectTagsBtn->icon().isNull());
    // A button runs its command; the command's state shows on the button.
    int Asked = 0;
    // Arms an answer for the next recipient picker, which counts it and cancels it. It has to be
    // armed before the command is triggered, since the picker is modal and the trigger would not
    // return until it is closed. The result tells whether the picker came up.
    const auto CountPicker = [&] {
        return vexauitest::Once<TSelContEmailDialog>([&Asked](TSelContEmailDialog* D) {
            ++Asked;
            D->CancelBtn->click();
        });
    };
    QAction* Recip = nullptr;
    for (QAction* Item : F->StdBB->actions())
        if (TagOf(Item) == -2909) Recip = Item;
    ASSERT_TRUE(Recip);
    EXPECT_NE(Recip, F->RecipientsAC) << "the toolbar shows its own entry for the command";
    auto Counted = CountPicker();
    Recip->trigger();
    EXPECT_TRUE(*Counted);
    // The same picker is now reached through the menu entry, and needs an answer of its own. The
    // total of two shows that each way opened it exactly once.
    Counted = CountPicker();
    F->SelRecepientsMI->trigger();
    EXPECT_TRUE(*Counted);
    EXPECT_EQ(Asked, 2);
    // The toolbar entry is a separate action, so the enabled state has to be carried over from the
    // command, in both directions.
    F->RecipientsAC->setEnabled(false);
    EXPECT_FALSE(Recip->isEnabled());
    F->RecipientsAC->setEnabled(true);
    EXPECT_TRUE(Recip->isEnabled());
    F->ReadReceipt->trigger();
    EXPECT_TRUE(F->ReadReceiptTMI->isChecked());
}

TEST_F(ComposerBars, theStoredOrderArrangesTheToolbarSkipsUnknownEntriesAndTheDefaultIsStoredEmpty) {
    QString Default;
    {
        TMessageEditForm* F = Open();
        ASSERT_TRUE(F);
        // Copied out of the window, because the window is destroyed at the end of this block while
        // the text serves the whole test.
        Default = F->FDefToolbarOrder;
        EXPECT_EQ(F->FStdBar->Layout(), Default);
        ASSERT_TRUE(Tags(Default).contains(QStringLiteral("-2909")));
        ASSERT_TRUE(Tags(Default).contains(QStringLiteral("-6039")));
        F->close();
        // Destroys the closed window now, so it is gone before another order is stored and the
        // next composer is opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Recipients first, an entry no toolbar has, and Send last.
    QStringList Order = Tags(Default);
    // Both tags are taken out before they are put back, so each occurs once. The prepends run in
    // reverse: the result starts with -2909, then -99999, and ends with -6039.
    Order.removeAll(QStringLiteral("-2909"));
    Order.removeAll(QStringLiteral("-6039"));
    Order.prepend(QStringLiteral("-99999"));
    Order.prepend(QStringLiteral("-2909"));
    Order.append(QStringLiteral("-6039"));
    Settings::Mail::MsgEditToolbarOrder = Order.join(u',');
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    EXPECT_EQ(F->FDefToolbarOrder, Default) << "the built-in layout is the one before the stored order";
    // The layout is read back from the toolbar and not from the settings, so it shows what was
    // really arranged; -99999 is still in the stored order but has no entry to show.
    const QStringList Shown = Tags(F->FStdBar->Layout());
    EXPECT_EQ(Shown.value(0), QStringLiteral("-2909"));
    EXPECT_EQ(Shown.value(Shown.size() - 1), QStringLiteral("-6039"));
    EXPECT_FALSE(Shown.contains(QStringLiteral("-99999")));
    // Customised back to the default: the stored order is empty; the
    // caption mode goes with it.
    TMessageToolbar::CustomizeDialogHook() = [](QToolBar* Bar, const QString& DefaultLayout, bool& HideText) {
        // Plays the user in the customise dialog: it arranges the bar itself, hands back the
        // caption mode through HideText, and returns true for OK or false for Cancel.
        SetToolbarLayout(Bar, DefaultLayout, false, true);
        HideText = true;
        return true;
    };
    F->CustomizeToolbarMI->trigger();
    // An empty order stands for the built-in layout: the first composer of this test was opened
    // with nothing stored and showed Default.
    EXPECT_TRUE(Settings::Mail::MsgEditToolbarOrder.Get().isEmpty());
    EXPECT_EQ(F->FStdBar->Layout(), Default);
    EXPECT_TRUE(Settings::Mail::MsgEditToolbarHideText.Get());
    EXPECT_EQ(F->SelectTagsBtn->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // Another arrangement is stored as it is; Cancel stores nothing.
    TMessageToolbar::CustomizeDialogHook() = [&](QToolBar* Bar, const QString&, bool& HideText) {
        // Order is captured by reference, so the hook may run only while this test's locals exist.
        SetToolbarLayout(Bar, Order.join(u','), false, true);
        HideText = false;
        return true;
    };
    F->CustToolbarMI->trigger();
    EXPECT_EQ(Tags(Settings::Mail::MsgEditToolbarOrder.Get()).value(0), QStringLiteral("-2909"));
    EXPECT_FALSE(Settings::Mail::MsgEditToolbarHideText.Get());
    const QString Kept = Settings::Mail::MsgEditToolbarOrder.Get();
    TMessageToolbar::CustomizeDialogHook() = [](QToolBar* Bar, const QString& DefaultLayout, bool& HideText) {
        // The caption mode is changed although the dialog is cancelled, so the checks below show
        // that the change is dropped. The setting was left false by the step before, which makes a
        // wrongly stored true visible.
        HideText = true;
        Q_UNUSED(Bar);
        Q_UNUSED(DefaultLayout);
        return false;
    };
    F->CustToolbarMIClick();
    EXPECT_EQ(Settings::Mail::MsgEditToolbarOrder.Get(), Kept);
    EXPECT_FALSE(Settings::Mail::MsgEditToolbarHideText.Get());
}

TEST_F(ComposerBars, theRemoveEntryTakesAButtonOffTheToolbarButNotTheCommandOffTheMenus) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    // BarItem gives the toolbar's own entry for a command. The two are different objects, which is
    // why one can be hidden while the other stays in the menus.
    QAction* Attach = F->FStdBar->BarItem(F->AttachAC);
    ASSERT_NE(Attach, F->AttachAC);
    QWidget* Button = F->StdBB->widgetForAction(Attach);
    ASSERT_TRUE(Button);
    // Over a separator the remove entry hides; over a button it shows.
    QAction* Separator = nullptr;
    for (QAction* Item : F->StdBB->actions())
        if (IsToolbarSeparator(Item) && F->StdBB->widgetForAction(Item)) Separator = Item;
    // A separator may have no widget on the bar, so this part runs only if one was found.
    if (Separator) {
        F->CustToolbarPMPopup(F->StdBB->widgetForAction(Separator)->geometry().center());
        EXPECT_FALSE(F->RemoveTBItemMI->isVisible());
    }
    // The point is in the toolbar's coordinates, as the geometry of its child widgets is. The
    // remove entry acts on the button this call found there, so the call must come before the
    // trigger.
    F->CustToolbarPMPopup(Button->geometry().center());
    EXPECT_TRUE(F->RemoveTBItemMI->isVisible());
    F->RemoveTBItemMI->trigger();
    EXPECT_FALSE(Attach->isVisible());
    // A removed entry is not deleted. It is hidden and moved to the end of the bar's actions,
    // where BarItem can still find it.
    EXPECT_EQ(F->StdBB->actions().last(), Attach);
    const QStringList Stored = Tags(Settings::Mail::MsgEditToolbarOrder.Get());
    // An empty order would stand for the default layout, which has the button, so removing one
    // must store the remaining tags in full. Here -2322 is the tag of the attach entry.
    EXPECT_FALSE(Stored.isEmpty());
    EXPECT_FALSE(Stored.contains(QStringLiteral("-2322")));
    EXPECT_TRUE(Stored.contains(QStringLiteral("-2909")));
    // The command stays in the Insert menu, enabled and visible.
    EXPECT_TRUE(F->AttachAC->isVisible());
    EXPECT_TRUE(F->AttachAC->isEnabled());
    // A composer opened afterwards starts without the button.
    TMessageEditForm* G = Open();
    ASSERT_TRUE(G);
    // The entry exists in the new window too, but hidden, and the layout lists only the entries
    // that are shown.
    EXPECT_FALSE(G->FStdBar->BarItem(G->AttachAC)->isVisible());
    EXPECT_FALSE(Tags(G->FStdBar->Layout()).contains(QStringLiteral("-2322")));
}

TEST_F(ComposerBars, theShortcutSettingsGiveTheComposersCommandsTheirKeys) {
    // One row ties a command number of the shortcut settings to a key and to the action expected
    // to get it. The action is a pointer to member, so the table can be built before any window
    // exists.
    struct TCase {
        int Command;
        TShortCut Key;
        QAction* TMessageEditForm::*Action;
    };
    const TCase Cases[] = {
        {199, TShortCut(scCtrl | scShift | 'D'), &TMessageEditForm::InsDateTime},
        {198, TShortCut(scCtrl | scAlt | 'D'), &TMessageEditForm::InsDateTimeDialog},
        {708, TShortCut(scCtrl | scShift | 'V'), &TMessageEditForm::PastePlainAC},
        {810, TShortCut(scCtrl | scShift | 'Q'), &TMessageEditForm::PasteAsQuoteAC},
        {803, TShortCut(scCtrl | 13), &TMessageEditForm::SendAC},
    };
    TShortCutSettings S = ShortCutSettings();
    S.Enabled = true;
    // The settings are switched on and the keys assigned before the composer is opened, so that it
    // finds them when it sets up its actions.
    SetShortCutSettings(S);
    for (const TCase& C : Cases) SetShortCut(C.Command, C.Key);
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Command);
        ASSERT_TRUE(F->*C.Action);
        EXPECT_EQ((F->*C.Action)->shortcut(), ShortCutToKeySequence(C.Key));
        // Needed beside the comparison above, which would also hold if both sides were empty.
        EXPECT_FALSE((F->*C.Action)->shortcut().isEmpty());
    }
    // Insert date and time puts a text at the caret of the plain-text body.
    ASSERT_TRUE(F->FTextMode);
    // Only the length is compared, because the inserted text depends on the clock.
    const int Before = int(F->GetPlainText().size());
    F->TextEd->setFocus();
    F->InsDateTime->trigger();
    EXPECT_GT(F->GetPlainText().size(), Before);
    // Shortcuts cleared in the settings: the commands have none.
    CloseAllMessageEditors();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Key 0 means no key. The old windows are already gone, so the check is made on a composer
    // opened after the keys were cleared.
    for (const TCase& C : Cases) SetShortCut(C.Command, 0);
    TMessageEditForm* G = Open();
    ASSERT_TRUE(G);
    EXPECT_TRUE(G->InsDateTime->shortcut().isEmpty());
    EXPECT_TRUE(G->SendAC->shortcut().isEmpty());
}

TEST_F(ComposerBars, theViewMenuSwitchesTheFieldsAndBarsAndKeepsTheSettings) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    EXPECT_FALSE(F->CcPan->isVisibleTo(F));
    // Brings the menu's check marks and enabled states up to date, as opening the menu would. It
    // is called again below before such a state is read after a change.
    F->ViewMIPopup();
    EXPECT_FALSE(F->ShowCcMI->isChecked());
    F->ShowCcMI->trigger();
    EXPECT_TRUE(Settings::MsgEdit::ShowCcField.Get());
    EXPECT_TRUE(F->CcPan->isVisibleTo(F));
    // The button and the field take turns: the button shows while the Cc field is hidden and goes
    // when the field appears.
    EXPECT_FALSE(F->CcABtn->isVisibleTo(F));
    F->ShowBccMI->trigger();
    EXPECT_TRUE(F->BccPan->isVisibleTo(F));
    F->ShowCcMI->trigger();
    EXPECT_FALSE(F->CcPan->isVisibleTo(F));
    EXPECT_TRUE(F->CcABtn->isVisibleTo(F));
    // Switching Cc off must leave the Bcc field alone; the two have separate settings.
    EXPECT_TRUE(F->BccPan->isVisibleTo(F));
    F->ShowStdBtnMI->trigger();
    EXPECT_FALSE(Settings::MsgEdit::ShowStdBtn.Get());
    EXPECT_FALSE(F->StdBB->isVisibleTo(F));
    F->ViewMIPopup();
    EXPECT_FALSE(F->CustomizeToolbarMI->isEnabled()) << "customising wants the toolbar shown";
    F->MenuBarMI->trigger();
    EXPECT_FALSE(F->TopPan->isVisibleTo(F));
    F->ShowFormBarMI->trigger();
    EXPECT_FALSE(F->FormatTB->isVisibleTo(F));
    // A composer opened now follows the settings.
    TMessageEditForm* G = Open();
    // At this point the stored settings have Bcc on and the standard bar, the menu bar and the
    // format bar off. The new window must start that way without any of its own entries being
    // triggered.
    ASSERT_TRUE(G);
    EXPECT_FALSE(G->StdBB->isVisibleTo(G));
    EXPECT_FALSE(G->TopPan->isVisibleTo(G));
    EXPECT_FALSE(G->FormatTB->isVisibleTo(G));
    EXPECT_TRUE(G->BccPan->isVisibleTo(G));
    G->ViewMIPopup();
    EXPECT_TRUE(G->ShowBccMI->isChecked());
    EXPECT_FALSE(G->ShowStdBtnMI->isChecked());
}

TEST_F(ComposerBars, priorityEncryptAndSignEntriesAndTheDropZones) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->PriorityMI);
    // Sent by hand, as the submenu is not opened, so that its entries and check mark are current
    // before they are read.
    emit F->PriorityMI->aboutToShow();
    const QList<QAction*> Priorities = F->PriorityMI->actions();
    ASSERT_EQ(Priorities.size(), 5);
    // A new message starts at the middle of the five priorities. Triggering the first entry must
    // then move the toolbar's box to index 0, so the menu and the box show one value.
    EXPECT_TRUE(Priorities.at(2)->isChecked());
    Priorities.at(0)->trigger();
    EXPECT_EQ(F->PriorityCB->currentIndex(), 0);
    EXPECT_FALSE(F->FEncrypt);
    F->EncryptMI->trigger();
    EXPECT_TRUE(F->FEncrypt);
    F->SignMI->trigger();
    EXPECT_TRUE(F->FSign);
    // The entry is a switch: the first trigger turned encryption on and this one turns it off
    // again.
    F->EncryptMI->trigger();
    EXPECT_FALSE(F->FEncrypt);
    // The two drop zones wait hidden, registered with the attachment view.
    const std::pair<TDropForm*, int> Zones[] = {{F->FDropInlineForm, 6640}, {F->FDropAttachForm, 6641}};
    for (const auto& [Zone, Text] : Zones) {
        ASSERT_TRUE(Zone);
        EXPECT_FALSE(Zone->isVisible());
        EXPECT_EQ(Zone->FDropCaption, GetLangStr(Text));
        EXPECT_TRUE(F->AttachmFilesFrame1->FAdditionalDropTargets.contains(Zone));
    }
    EXPECT_TRUE(F->AttachmFilesFrame1->FComposerDrop);
    ASSERT_TRUE(F->EncryptPan);
    EXPECT_FALSE(F->EncryptPan->isVisibleTo(F));
    // The weight may come from the bold flag or from a font family that is semibold by itself;
    // either will do.
    EXPECT_TRUE(F->EncryptPan->font().bold() || F->EncryptPan->font().family().contains(QLatin1String("Semibold")));
}

TEST_F(ComposerBars, thePlainTextBodyLinksItsAddressesAndANewHTMLMessageTakesThePageColour) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    F->SetPlainText(QStringLiteral("See https://example.org/page and write to ann@example.org.\nNo link here."));
    // Tells whether the first character of the found text has a style marked as a jump. The text's
    // format carries a style number, which is looked up in the editor's style list after a range
    // check.
    const auto JumpAt = [&](const QString& Word) {
        const QTextCursor C = F->TextEd->document()->find(Word);
        if (C.isNull()) return false;
        QTextCursor In(F->TextEd->document());
        // A cursor's charFormat describes the character before its position. The first address
        // starts at position 4, so the cursor goes to 5; at 4 it would read the space in front of
        // the address.
        In.setPosition(C.selectionStart() + 1);
        const int No = In.charFormat().intProperty(rvpStyleNo);
        const auto& Styles = F->TextEd->Style().TextStyles;
        return No >= 0 && size_t(No) < Styles.size() && Styles[size_t(No)].Jump;
    };
    EXPECT_TRUE(JumpAt(QStringLiteral("https://example.org/page")));
    EXPECT_TRUE(JumpAt(QStringLiteral("ann@example.org")));
    EXPECT_FALSE(JumpAt(QStringLiteral("No link")));
    // Linking changes only the styles: the text read back still has the address in its sentence.
    EXPECT_TRUE(F->GetPlainText().contains(QLatin1String("https://example.org/page and write")));
    // A new HTML message: the page colour of the settings unless white.
    Settings::Mail::DefTextFormat = false;
    // Set before the window is opened, as the colour is given to a new message while it is being
    // set up.
    Settings::Mail::BackColor = 0x00E0F0FF;
    TMessageEditForm* G = Open();
    ASSERT_TRUE(G);
    ASSERT_FALSE(G->FTextMode);
    ASSERT_TRUE(G->FHTMLEd);
    EXPECT_EQ(G->FHTMLEd->BgColor(), TColor(0x00E0F0FF));
    // Applying the page colour must not count as an edit, or an untouched new message would be
    // taken for a changed one.
    EXPECT_FALSE(G->FHTMLEd->GetModified());
    Settings::Mail::BackColor.Reset();
    TMessageEditForm* H = Open();
    ASSERT_TRUE(H && H->FHTMLEd);
    EXPECT_NE(H->FHTMLEd->BgColor(), TColor(0x00E0F0FF));
}

TEST_F(ComposerBars, aTemplateStoredAsAMessageShowsAndRegistersTheCopiesOfItsAttachments) {
    // A template is stored in this folder, so the account must have it before the first save.
    Account->CreateTemplatesFolder();
    ASSERT_NE(Account->GetSpecialFolders(mftTemplates), 0);
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    {
        TAttachment* A = F->GetAttachmentList()->AddNew();
        A->SetFileName(QStringLiteral("plan.txt"));
        A->LoadDataFromStream(TMemoryStream(QByteArray("plan")));
    }
    // Stored as a template, then written on as a message.
    ASSERT_TRUE(F->SaveMessage(false, true, true, false));
    // Puts the window in the state of one that is editing a template. The third argument of
    // SaveMessage is the one that differs between the two saves: true stores a template, false a
    // message.
    F->FTemplate = true;
    TAttachmentList* Before = F->GetAttachmentList();
    ASSERT_EQ(Before->Count(), 1);
    TAttachmentList* Found = nullptr;
    qsizetype Index = -1;
    // The registry looks an attachment up by file name and returns the list that holds it together
    // with its index. Before the second save that must be the template's own list.
    ASSERT_TRUE(FindRegisteredAttachment(QStringLiteral("plan.txt"), Found, Index));
    EXPECT_EQ(Found, Before);
    // Saving as a message ends the template state and moves the window to a new message with
    // copied attachments. Before is from then on only compared as a pointer and no longer read
    // through.
    ASSERT_TRUE(F->SaveMessage(false, true, false, false));
    EXPECT_FALSE(F->FTemplate);
    TAttachmentList* After = F->GetAttachmentList();
    ASSERT_NE(After, Before) << "the message is a new one";
    ASSERT_EQ(After->Count(), 1);
    // The attachment view has to follow to the new list; otherwise it would go on showing the
    // template's.
    EXPECT_EQ(F->AttachmFilesFrame1->GetAttachments(), After);
    ASSERT_TRUE(FindRegisteredAttachment(QStringLiteral("plan.txt"), Found, Index));
    EXPECT_EQ(Found, After) << "the registry answers from the message's own copies";
}

TEST_F(ComposerBars, anEncryptedDraftOpensFromItsClearTextAndIsToBeEncryptedAgain) {
    const QString Armour = QStringLiteral("-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA1234\r\n-----END PGP MESSAGE-----");
    // Kept outside the block, since the list and the message object made there are gone when the
    // draft is opened.
    qint64 Draft = 0;
    {
        TMessageList List(*Program);
        TMessage* M = List.AddNew();
        // The headers declare ordinary plain text, so only the PGP armour in the body shows that
        // the draft is encrypted.
        M->SetSourceText((QStringLiteral("From: Me <me@example.org>\r\nTo: ann@example.org\r\nSubject: Secret\r\n"
                                         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n") +
                          Armour + QStringLiteral("\r\n"))
                             .toUtf8());
        M->SetidFolder(Account->GetSpecialFolders(mftDrafts));
        M->SetidAccount(Account->GetidAccount());
        List.Store(false);
        // Read after the list is stored, so that it is the id under which the draft can be opened.
        Draft = M->idItem();
    }
    auto& Hook = MessageWindowHooks().DecryptPGPText;
    const auto Saved = Hook;
    int Asked = 0;
    // Stands in for the decryption. Done reports whether the text was decrypted; if it was not,
    // the text goes back unchanged.
    Hook = [&](TDB&, QWidget*, const QString& Text, bool& Done, const TPGPSignatureEvent&) {
        ++Asked;
        Done = Text.contains(QLatin1String("BEGIN PGP MESSAGE"));
        return Done ? QStringLiteral("The clear text") : Text;
    };
    const bool Opened = ::OpenMessageEditor(Account->GetidAccount(), -1, Draft, 0, rtNone, QString());
    // Put back before the first assertion, because a failing ASSERT leaves the test at once and
    // the hook would keep a reference to the local counter.
    Hook = Saved;
    ASSERT_TRUE(Opened);
    // The window is opened here without Open(), so the list is checked to hold just this one
    // before its first entry is used.
    ASSERT_EQ(MessageEditorsList().size(), 1);
    TMessageEditForm* F = MessageEditorsList().first();
    ASSERT_TRUE(F->FTextMode);
    EXPECT_EQ(Asked, 1);
    EXPECT_TRUE(F->GetPlainText().contains(QLatin1String("The clear text")));
    EXPECT_FALSE(F->GetPlainText().contains(QLatin1String("BEGIN PGP")));
    EXPECT_TRUE(F->FEncrypt) << "sent encrypted again";
    // The window works on the stored draft itself and not on a copy with a new id.
    EXPECT_EQ(F->FMessage->idItem(), Draft);
}

} // namespace
