// The composer's header fields, toolbars, zoom, keys and wheel: Cc and Bcc
// placement, contact groups expanded into chips, the subject taken from the
// attachments, the format toolbar's overflow steps, the zoom steps, the
// window's keys, the menu bar shown for a moment, the wheel acting under the
// pointer (and not looping between controls that pass it back), and the drag
// conversions of the plain-text editor.
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/ToolbarFitting.h"
#include "core/platform/FormatText.h"
#include "mail/messages/WebBrowser.h"
#include "mail/messages/tests/MessagesTestSupport.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/TagsFr.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/platform/richtext/RVStyle.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/WindowUtils.h"
#include <QToolButton>
#include "ui/foundation/pickers/SelContEmailRows.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Opens real composer windows on a stored account and checks their widgets, settings and zoom
// values against fixed expectations. SetUp stores an account with one identity; the fixture's
// tests then open a single editor, act on it through its own handlers or through synthetic key,
// hover and wheel events, and read the result back. The settings are static and outlive a window,
// so a test that needs the HTML editor or a hidden menu bar sets this before Open, and TearDown
// resets them once the editors are gone. The helpers create contacts and groups, find toolbar
// entries by tag and aim wheel events.
class ComposerView : public vexatest::MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        vexatest::UseEnglishTexts();
        // The account comes first because the identity takes its id. The identity is stored before
        // the account takes the identity's id in turn, and the account is stored last so that its
        // row carries the link.
        Account = AddAccount(QStringLiteral("Work"), 0, false);
        TMailIdentity* Id = Account->GetIdentities().AddNew();
        Id->SetidAccount(Account->GetidAccount());
        Id->SetEmail(QStringLiteral("me@example.org"));
        Id->SetUserName(QStringLiteral("Me"));
        Account->GetIdentities().Store(false);
        Account->SetidIdentity(Id->GetidIdentity());
        Account->Store(false);
        // Plain text is the starting mode for the fixture, so a test that works on FHTMLEd sets
        // DefTextFormat to false before it calls Open.
        Settings::Mail::DefTextFormat = true;
        Settings::Mail::SendImmediately = false;
        InstallMessageEditor();
    }
    void TearDown() override {
        CloseAllMessageEditors();
        // Objects released with deleteLater are destroyed only when their deferred event runs.
        // Sending those events here ends the editors before the base class takes down what they
        // work on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The settings are static, so a value left by one test would reach the next.
        // ToolbarHideItems is reset apart because it holds a string list and does not fit this
        // list of TBoolSetting pointers.
        for (TBoolSetting* S : {&Settings::Mail::DefTextFormat, &Settings::Mail::SendImmediately,
                                &Settings::MsgEdit::ShowMenuBar, &Settings::MsgEdit::ShowCcField,
                                &Settings::MsgEdit::ShowBccField, &Settings::MsgEdit::ToolbarMultiLine})
            S->Reset();
        Settings::MsgEdit::ToolbarHideItems.Reset();
        MailWindowBaseTest::TearDown();
    }
    TMessageEditForm* Open(const QString& Params = QStringLiteral("ann@example.org")) {
        if (!::OpenMessageEditor(Account->GetidAccount(), -1, 0, 0, rtNone, Params)) return nullptr;
        const auto L = MessageEditorsList();
        return L.size() == 1 ? L.first() : nullptr;
    }
    // Shown, active and laid out.
    static bool Show(TMessageEditForm* F, QSize Size = QSize(900, 600)) {
        F->showNormal();
        F->resize(Size);
        F->activateWindow();
        // Focus can only be given reliably inside an active window, so tests that send keys or
        // depend on the focused control stop here if activation fails. The events processed
        // afterwards let the new size reach the layout.
        if (!QTest::qWaitForWindowActive(F)) return false;
        QCoreApplication::processEvents();
        return true;
    }
    // Takes field ids with their values; the tests use 61, 62 and 63 as address fields. An empty
    // First leaves field 1 unset, which gives a contact without a name. The id is read after Store
    // and is what NewGroup takes as a member.
    qint64 NewContact(const QString& First, std::initializer_list<std::pair<int, QString>> Fields) {
        TContactList List(*Program);
        TContact* C = List.AddNew();
        if (!First.isEmpty()) C->SetFieldByID(1, First);
        for (const auto& [ID, Value] : Fields) C->SetFieldByID(ID, Value);
        C->Store(false);
        return C->idItem();
    }
    void NewGroup(const QString& Name, const QList<qint64>& Members) {
        // The second argument makes this a list of groups, and the cast below relies on that.
        // Members are handed over as their ids in decimal text.
        TContactList Groups(*Program, true);
        auto* G = static_cast<TContactGroup*>(Groups.AddNew());
        G->SetFieldByID(80, Name);
        for (qint64 M : Members) G->AddContact(QString::number(M));
        G->Store(false);
    }
    // The completion value of the group entry for an address field.
    static qint64 GroupObject(int Group, qsizetype Field) {
        return (qint64(1) << 28) | (qint64(Field) << 16) | Group;
    }
    // Turns a field id into its position among the enabled fields, which is the number GroupObject
    // packs. The pointers compared come from the same list, so equality means the same field. A
    // field that is not enabled gives -1.
    static qsizetype FieldIndex(TDB& DB, int ID) {
        TContactList List(DB);
        const qsizetype N = List.Fields().EnabledCount();
        for (qsizetype I = 0; I < N; ++I)
            if (List.Fields().Get(I) == List.Fields().FindField(ID)) return I;
        return -1;
    }
    static QAction* BarEntry(TMessageEditForm* F, int Tag) {
        // The overflow buttons sit on the same bar and are told apart by having a menu, so they
        // are passed over here and MoreItem looks for them instead.
        for (QAction* A : F->FormatTB->actions())
            if (MenuItemData(A).Tag == Tag && !A->menu()) return A;
        return nullptr;
    }
    static QAction* MenuEntry(QMenu* Menu, int Tag) {
        // A menu entry may carry its number in its item data or as a tag read by TagOf, so either
        // one counts as a match.
        for (QAction* A : Menu->actions())
            if (MenuItemData(A).Tag == Tag || TagOf(A) == Tag) return A;
        return nullptr;
    }
    static QAction* MoreItem(TMessageEditForm* F, QMenu* Menu) {
        for (QAction* A : F->FormatTB->actions())
            if (A->menu() == Menu) return A;
        return nullptr;
    }
    // The bar at Width (its client width less by its frame).
    static void LayOut(TMessageEditForm* F, int Width) {
        F->FormatTB->setFixedWidth(Width);
        F->layout()->activate();
        QCoreApplication::processEvents();
        F->LayoutFormatToolbar();
    }
    // Sends a wheel event to Receiver while its global position lies at the centre of Over. With
    // two different widgets this plays the case where the focused control gets the wheel although
    // the pointer is elsewhere. The local position is worked out for Receiver and may therefore
    // fall outside it.
    static void Wheel(QWidget* Receiver, QWidget* Over, int Delta) {
        const QPoint Local = Over->rect().center();
        const QPointF Global = Over->mapToGlobal(QPointF(Local));
        QWheelEvent E(Receiver->mapFromGlobal(Global), Global, QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Receiver, &E);
    }

    TMailAccount* Account = nullptr;
};

TEST(ComposerDragConversions, keyStatesAndDropEffectsKeepTheirNumbers) {
    const struct {
        Qt::KeyboardModifiers Mods;
        Qt::MouseButtons Buttons;
        quint16 State;
    } States[] = {
        {Qt::NoModifier, Qt::NoButton, 0},
        {Qt::ShiftModifier, Qt::NoButton, 4},
        {Qt::NoModifier, Qt::LeftButton, 1},
        {Qt::NoModifier, Qt::RightButton, 2},
        {Qt::NoModifier, Qt::MiddleButton, 16},
        {Qt::ControlModifier | Qt::AltModifier, Qt::LeftButton, 1},
        {Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton | Qt::MiddleButton, 21},
    };
    // The state is a sum of bits: Shift 4, left 1, right 2, middle 16. The last row gives 4 + 1 +
    // 16 = 21, as Ctrl adds nothing, and neither does Alt in the row before.
    for (const auto& C : States) EXPECT_EQ(TMessageEditForm::ShiftToKeyState(C.Mods, C.Buttons), C.State);
    // Of these values only 4 changes, to 3; the others pass through, 3 included.
    const std::pair<int, int> Effects[] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}, {8, 8}, {3, 3}};
    for (const auto& [In, Out] : Effects) EXPECT_EQ(TMessageEditForm::DropEffectToEditor(In), Out) << In;
    EXPECT_EQ(TMessageEditForm::DropActionToEffect(Qt::CopyAction), 1);
    EXPECT_EQ(TMessageEditForm::DropActionToEffect(Qt::MoveAction), 2);
    EXPECT_EQ(TMessageEditForm::DropEffectToEditor(TMessageEditForm::DropActionToEffect(Qt::LinkAction)), 3);
}

TEST_F(ComposerView, ccAndBccAreShownDirectlyBelowTheRowsAboveThem) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    auto* L = qobject_cast<QVBoxLayout*>(F->layout());
    ASSERT_TRUE(L);
    // Lists the address rows that show, from top to bottom as the layout holds them.
    // isVisibleTo(F) asks whether a row would show together with the window, so the answer does
    // not depend on the window being on the screen.
    const auto Order = [&] {
        QList<QWidget*> Rows;
        for (int I = 0; I < L->count(); ++I)
            if (QWidget* W = L->itemAt(I)->widget(); W && W->isVisibleTo(F) &&
                                                       (W == F->ToPan || W == F->CcPan || W == F->BccPan))
                Rows << W;
        return Rows;
    };
    ASSERT_FALSE(F->CcPan->isVisibleTo(F));
    EXPECT_TRUE(F->CcABtn->isVisibleTo(F));
    // Bcc is switched on first, while Cc is hidden, so it must follow To directly. Cc, switched on
    // next, then has to be put between the two and not at the end.
    F->ShowBccMIClick();
    EXPECT_TRUE(Settings::MsgEdit::ShowBccField.Get());
    EXPECT_EQ(Order(), (QList<QWidget*>{F->ToPan, F->BccPan}));
    EXPECT_FALSE(F->BccABtn->isVisibleTo(F));
    EXPECT_TRUE(F->CcABtn->isVisibleTo(F));
    F->ShowCcMIClick();
    EXPECT_EQ(Order(), (QList<QWidget*>{F->ToPan, F->CcPan, F->BccPan}));
    // Hiding Cc leaves Bcc directly below To; showing it again puts it between.
    F->ShowCcMIClick();
    EXPECT_FALSE(Settings::MsgEdit::ShowCcField.Get());
    EXPECT_EQ(Order(), (QList<QWidget*>{F->ToPan, F->BccPan}));
    // The "Cc" button alone at the left edge, "Bcc" hidden.
    EXPECT_TRUE(F->CcABtn->isVisibleTo(F));
    EXPECT_EQ(F->CcBccPan->layout()->contentsMargins().left(), 0);
    F->CcABtn->click();
    EXPECT_EQ(Order(), (QList<QWidget*>{F->ToPan, F->CcPan, F->BccPan}));
    EXPECT_FALSE(F->CcABtn->isVisibleTo(F));
    EXPECT_TRUE(F->CcABtn->font().bold());
    // Hover is played by sending the events straight to the button, so no pointer has to move. The
    // button is hidden at this point because its row is shown, and it still changes its text
    // colour and takes it back.
    QEvent Enter(QEvent::Enter);
    QCoreApplication::sendEvent(F->BccABtn, &Enter);
    EXPECT_EQ(F->BccABtn->palette().color(QPalette::ButtonText), F->BccABtn->palette().color(QPalette::HighlightedText));
    QEvent Leave(QEvent::Leave);
    QCoreApplication::sendEvent(F->BccABtn, &Leave);
    EXPECT_EQ(F->BccABtn->palette().color(QPalette::ButtonText), F->BccABtn->palette().color(QPalette::WindowText));
    // The commands show only while their row is hidden; the rows' close
    // buttons hide them.
    ASSERT_TRUE(F->ShowCc && F->CloseCcBtn && F->CloseBccBtn);
    EXPECT_FALSE(F->ShowCc->isVisible());
    F->CloseBccBtn->click();
    EXPECT_FALSE(F->BccPan->isVisibleTo(F));
    EXPECT_TRUE(F->ShowBcc->isVisible());
    EXPECT_FALSE(Settings::MsgEdit::ShowBccField.Get());
    F->CloseCcBtn->click();
    EXPECT_TRUE(Order() == QList<QWidget*>{F->ToPan});
    EXPECT_TRUE(F->CcABtn->isVisibleTo(F) && F->BccABtn->isVisibleTo(F));
}

TEST_F(ComposerView, aLanguageChangeGivesThePriorityListItsFiveEntriesAndTheSendButtonItsWidth) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->SendBtn);
    // The last entry is chosen before the list is filled again, so the check of the index below
    // shows that the choice survives the change of texts.
    F->PriorityCB->setCurrentIndex(4);
    F->LanguageChanged();
    const QStringList Names = GetLangStrItems(865);
    ASSERT_EQ(F->PriorityCB->count(), 5);
    QStringList Shown;
    for (int I = 0; I < 5; ++I) Shown << F->PriorityCB->itemText(I);
    // The five entries are picked from a longer list of names by position: 0, 1, 3, 5 and 6. Index
    // 4 of the box is therefore name 6 of the list, so the two numberings must not be mixed.
    EXPECT_EQ(Shown, (QStringList{Names.value(0), Names.value(1), Names.value(3), Names.value(5), Names.value(6)}));
    EXPECT_EQ(F->PriorityCB->currentIndex(), 4);
    EXPECT_GE(F->SendBtn->minimumWidth(),
              F->SendBtn->fontMetrics().horizontalAdvance(F->SendBtn->text()) + ScaleByDPI(48));
}

TEST_F(ComposerView, aContactGroupBecomesChipsAtTheCaretEachValidAddressOnce) {
    // Each contact stands for one case in field 61: Cid has an address in field 62 only, Dan's
    // text is no address, Twin repeats Ann's name and address, and Bare has no name. The groups
    // list their members out of alphabetical order, so the sorting shows in the results.
    const qint64 Ann = NewContact(QStringLiteral("Ann"), {{61, QStringLiteral("ann@club.example")}});
    const qint64 Bea = NewContact(QStringLiteral("Bea"), {{61, QStringLiteral("bea@club.example")}});
    const qint64 NoMail = NewContact(QStringLiteral("Cid"), {{62, QStringLiteral("cid@home.example")}});
    const qint64 Broken = NewContact(QStringLiteral("Dan"), {{61, QStringLiteral("not an address")}});
    const qint64 Twin = NewContact(QStringLiteral("Ann"), {{61, QStringLiteral("ann@club.example")}});
    const qint64 Bare = NewContact(QString(), {{61, QStringLiteral("zed@club.example")}});
    NewGroup(QStringLiteral("Three"), {Bea, NoMail, Ann});
    NewGroup(QStringLiteral("Others"), {Broken, Twin, Bare, Ann});
    TMessageEditForm* F = Open(QStringLiteral("bea@club.example"));
    ASSERT_TRUE(F);
    F->LoadRecipientLists();
    const qsizetype Mail = FieldIndex(*Program, 61);
    ASSERT_GE(Mail, 0);
    int Three = -1, Others = -1;
    // The groups are found by name, since their order in FRecipientGroups need not be the order in
    // which they were stored. The position found is the group number that goes into GroupObject.
    for (int G = 0; G < F->FRecipientGroups.size(); ++G) {
        if (F->FRecipientGroups[G].Name == QLatin1String("Three")) Three = G;
        if (F->FRecipientGroups[G].Name == QLatin1String("Others")) Others = G;
    }
    ASSERT_GE(Three, 0);
    ASSERT_GE(Others, 0);
    // Bea is a chip already, Cid has no address in this field: one chip.
    F->ToTF->TagEd()->moveCursor(QTextCursor::End);
    F->ExpandContactGroup(F->ToTF, GroupObject(Three, Mail));
    EXPECT_EQ(F->ToTF->TagsList(), (QStringList{QStringLiteral("bea@club.example"), QStringLiteral("Ann <ann@club.example>")}));
    // Values that are not group entries are ignored.
    F->ExpandContactGroup(F->CcTF, (qint64(2) << 28) | (qint64(Mail) << 16) | Others);
    EXPECT_TRUE(F->CcTF->TagsList().isEmpty());
    // Broken and duplicated addresses give nothing; a nameless contact a
    // bare chip; sorted by name and address as one text.
    F->ExpandContactGroup(F->CcTF, GroupObject(Others, Mail));
    EXPECT_EQ(F->CcTF->TagsList(),
              (QStringList{QStringLiteral("Ann <ann@club.example>"), QStringLiteral("zed@club.example")}));
    // Inserted at the caret's place, before the chips after it.
    F->BccTF->SetTags(QStringLiteral("x@y.example"));
    F->BccTF->TagEd()->moveCursor(QTextCursor::Start);
    F->ExpandContactGroup(F->BccTF, GroupObject(Three, Mail));
    EXPECT_EQ(F->BccTF->TagsList(), (QStringList{QStringLiteral("Ann <ann@club.example>"), QStringLiteral("Bea <bea@club.example>"),
                                                 QStringLiteral("x@y.example")}));
}

TEST_F(ComposerView, aGroupsAddressFieldsAreTheOnesItsMembersFill) {
    // The first address field holds no bare address with either member.
    const qint64 A = NewContact(QStringLiteral("Ann"), {{62, QStringLiteral("ann@two.example")}, {61, QStringLiteral("Ann at home")}});
    const qint64 B = NewContact(QStringLiteral("Bea"), {{63, QStringLiteral("bea@three.example")}});
    NewGroup(QStringLiteral("Pair"), {A, B});
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    F->LoadRecipientLists();
    TContact* Group = nullptr;
    for (qsizetype G = 0; G < F->FGroupModel->Groups().Count(); ++G)
        if (F->FGroupModel->Groups().Get(G)->FullName() == QLatin1String("Pair")) Group = F->FGroupModel->Groups().Get(G);
    ASSERT_TRUE(Group);
    F->BuildGroupEmailFields(*Group);
    TContactList List(*Program);
    ASSERT_TRUE(List.Fields().FindField(62) && List.Fields().FindField(63));
    // Each entry pairs the field's name with its index among the enabled fields, the same index
    // that GroupObject packs. Each member fills a different field, so one member with an address
    // is enough for a field to be listed.
    ASSERT_EQ(F->FGroupEmailFields.size(), 2u);
    EXPECT_EQ(F->FGroupEmailFields[0].first, List.Fields().FindField(62)->GetName());
    EXPECT_EQ(F->FGroupEmailFields[0].second, FieldIndex(*Program, 62));
    EXPECT_EQ(F->FGroupEmailFields[1].first, List.Fields().FindField(63)->GetName());
    EXPECT_EQ(F->FGroupEmailFields[1].second, FieldIndex(*Program, 63));
}

TEST_F(ComposerView, theSubjectFollowsTheAttachmentsUntilTheUserTypesOne) {
    vexatest::TempFolder Dir;
    // The files are really written, with a few bytes each, so that AddFiles gets paths that exist.
    for (const char* Name : {"report.pdf", "photo.jpg", "notes.txt"}) {
        QFile File(Dir.File(QString::fromLatin1(Name)));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("data");
    }
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->SubjectCB->currentText().isEmpty());
    F->AttachmFilesFrame1->AddFiles(QStringList{Dir.File(QStringLiteral("report.pdf")), Dir.File(QStringLiteral("photo.jpg"))},
                                    -1, false);
    QCoreApplication::processEvents();
    // The subject is the first file's name followed by a text with the number of further files:
    // two files give "report.pdf" and the number 1.
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("report.pdf ") + Format(GetLangStr(2326), {1}));
    F->SubjectCB->setEditText(QStringLiteral("My own"));
    F->AttachmFilesFrame1->AddFiles(QStringList{Dir.File(QStringLiteral("notes.txt"))}, -1, false);
    // Events are processed before this check as well. Otherwise it could pass merely because a
    // waiting update of the subject had not run yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(F->SubjectCB->currentText(), QStringLiteral("My own"));
}

TEST_F(ComposerView, narrowingMovesTheFormatEntriesIntoTheOverflowMenusInTheirOrder) {
    // This is set before Open because the test works on the format bar of a composer in HTML mode.
    Settings::Mail::DefTextFormat = false;
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FontMoreSMI && F->ParaMoreSMI);
    QAction* FontMore = MoreItem(F, F->FontMoreSMI);
    QAction* ParaMore = MoreItem(F, F->ParaMoreSMI);
    ASSERT_TRUE(FontMore && ParaMore);
    // A width far beyond the need puts every tested entry on the bar. Full, measured below in this
    // state, is then the width at which they all just fit.
    LayOut(F, 5000);
    EXPECT_FALSE(FontMore->isVisible());
    EXPECT_FALSE(ParaMore->isVisible());
    for (int Tag : {-450, -451, -452, -475, -489, -490, -455, -456, -465, -466, -463, -464, -549})
        EXPECT_TRUE(BarEntry(F, Tag) && BarEntry(F, Tag)->isVisible()) << Tag;
    const int Full = ToolbarItemsWidth(*F->FormatTB);
    // Just too narrow: the indents go first.
    LayOut(F, Full - 1 + (F->FormatTB->width() - F->FormatTB->contentsRect().width()));
    EXPECT_FALSE(BarEntry(F, -463)->isVisible());
    EXPECT_FALSE(BarEntry(F, -464)->isVisible());
    EXPECT_TRUE(ParaMore->isVisible());
    EXPECT_TRUE(MenuEntry(F->ParaMoreSMI, -463)->isVisible());
    for (int Tag : {-450, -451, -452, -455, -456, -549}) EXPECT_TRUE(BarEntry(F, Tag)->isVisible()) << Tag;
    // Very narrow: bold, italic and underline go last.
    LayOut(F, 40);
    for (int Tag : {-450, -451, -452, -475, -455, -456, -549, -465}) EXPECT_FALSE(BarEntry(F, Tag)->isVisible()) << Tag;
    EXPECT_TRUE(FontMore->isVisible());
    EXPECT_TRUE(MenuEntry(F->FontMoreSMI, -450)->isVisible());
    EXPECT_TRUE(MenuEntry(F->ParaMoreSMI, -549)->isVisible());
    // A menu left with one entry never shows: that entry's button does.
    Settings::MsgEdit::ToolbarHideItems = QStringList{QStringLiteral("464"), QStringLiteral("99999")};
    LayOut(F, 5000);
    EXPECT_FALSE(BarEntry(F, -464)->isVisible());
    // The width is measured again without the hidden indent. One pixel less than this calls for
    // the indent step once more, but only -463 is left to move, so its button stays and the menu
    // is not shown.
    const int Without = ToolbarItemsWidth(*F->FormatTB);
    LayOut(F, Without - 1 + (F->FormatTB->width() - F->FormatTB->contentsRect().width()));
    EXPECT_FALSE(ParaMore->isVisible());
    EXPECT_TRUE(BarEntry(F, -463)->isVisible());
    EXPECT_FALSE(MenuEntry(F->ParaMoreSMI, -463)->isVisible());
    EXPECT_FALSE(BarEntry(F, -464)->isVisible()) << "hidden by the user, it stays hidden";
    // Several lines: the overflow menus never show.
    Settings::MsgEdit::ToolbarMultiLine = true;
    LayOut(F, 40);
    EXPECT_FALSE(FontMore->isVisible());
    EXPECT_FALSE(ParaMore->isVisible());
    EXPECT_TRUE(BarEntry(F, -450)->isVisible());
    EXPECT_TRUE(BarEntry(F, -463)->isVisible());
    // The chooser's toggles: unchecked adds the number, checked removes it.
    Settings::MsgEdit::ToolbarMultiLine = false;
    // This action stands in for an entry of the chooser. The handler needs its tag and its checked
    // state, so both are set before each call.
    QAction Toggle;
    TMenuItemData D;
    D.Tag = -450;
    SetMenuItemData(&Toggle, D);
    Toggle.setCheckable(true);
    Toggle.setChecked(false);
    F->ToolbarItemToggled(&Toggle);
    EXPECT_TRUE(Settings::MsgEdit::ToolbarHideItems.Get().contains(QStringLiteral("450")));
    EXPECT_FALSE(BarEntry(F, -450)->isVisible());
    Toggle.setChecked(true);
    F->ToolbarItemToggled(&Toggle);
    EXPECT_FALSE(Settings::MsgEdit::ToolbarHideItems.Get().contains(QStringLiteral("450")));
}

TEST_F(ComposerView, anOverflowEntryFollowsItsToolbarButtonAndOneWithoutIsDisabled) {
    Settings::Mail::DefTextFormat = false;
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    // Narrow: the entries are in the menu (a hidden entry is never enabled).
    LayOut(F, 40);
    // The tag matches no button on the bar, so the entry has nothing to take its state from and
    // has to come out disabled.
    auto* Orphan = F->FontMoreSMI->addAction(QStringLiteral("orphan"));
    TMenuItemData D;
    D.Tag = -9999;
    SetMenuItemData(Orphan, D);
    // Bold and italic get opposite states before the popup handler runs, because the handler
    // copies the state at that moment. Entry -450 follows BoldAC and entry -451 follows ItalicAC.
    F->BoldAC->setEnabled(false);
    F->ItalicAC->setEnabled(true);
    F->InsertSMIPopup(F->FontMoreSMI);
    EXPECT_FALSE(Orphan->isEnabled());
    EXPECT_FALSE(MenuEntry(F->FontMoreSMI, -450)->isEnabled());
    EXPECT_TRUE(MenuEntry(F->FontMoreSMI, -451)->isEnabled());
}

TEST_F(ComposerView, theHTMLZoomStepsBy115PercentWithinItsBounds) {
    Settings::Mail::DefTextFormat = false;
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_FALSE(F->FTextMode);
    ASSERT_TRUE(F->FHTMLEd);
    QList<int> Out, In;
    // Each step divides by 1.15 and rounds to a whole percent, and the next step starts from the
    // rounded value: 100 gives 86.96, so 87, and 87 gives 75.65, so 76.
    for (int I = 0; I < 5; ++I) {
        F->TextMemScaleDown();
        Out << F->FScalePrecent;
    }
    EXPECT_EQ(Out, (QList<int>{87, 76, 66, 57, 50}));
    EXPECT_EQ(F->FHTMLEd->GetCurrentScale(), 50);
    F->TextMemScaleReset();
    EXPECT_EQ(F->FScalePrecent, 100);
    // Upwards the value is multiplied and rounded: 115 gives 132.25, so 132, and 132 gives 151.8,
    // so 152. The way up starts after a reset, as rounding does not promise that steps up undo
    // steps down.
    for (int I = 0; I < 5; ++I) {
        F->TextMemScaleUp();
        In << F->FScalePrecent;
    }
    EXPECT_EQ(In, (QList<int>{115, 132, 152, 175, 201}));
    // The values are set directly to get near the bounds at once. 936 times 1.15 is 1076, which is
    // held at 1000; 11 divided by 1.15 is 9.57, which ends at 10.
    F->FScalePrecent = 936;
    F->TextMemScaleUp();
    EXPECT_EQ(F->FScalePrecent, 1000);
    F->FScalePrecent = 11;
    F->TextMemScaleDown();
    EXPECT_EQ(F->FScalePrecent, 10);
}

TEST_F(ComposerView, thePlainTextZoomChangesEveryStyleAndTheLineSpacingFollows) {
    TMessageEditForm* F = Open(QStringLiteral("ann@example.org?body=Hello"));
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    TRVStyle& S = F->TextEd->Style();
    ASSERT_FALSE(S.TextStyles.empty());
    std::vector<int> Before;
    // The sizes are kept before zooming, since styles may differ in size and each one has to grow
    // by the same amount from its own start.
    for (const TFontInfo& Info : S.TextStyles) Before.push_back(Info.SizeHalfPoints);
    F->TextMemScaleUp();
    int Largest = 0;
    for (size_t I = 0; I < S.TextStyles.size(); ++I) {
        // Sizes are in half points, so one step of 2 is one point.
        EXPECT_EQ(S.TextStyles[I].SizeHalfPoints, Before[I] + 2);
        Largest = qMax(Largest, S.TextStyles[I].SizeHalfPoints / 2);
    }
    for (const TParaInfo& P : S.ParaStyles) {
        EXPECT_EQ(P.LineSpacingType, rvlsLineHeightAtLeast);
        // The spacing is the largest style's size in points plus a tenth, in whole numbers. With a
        // largest size of 11 points this is 11 + 1 = 12. Every paragraph style gets this value,
        // whatever text style it is used with.
        EXPECT_EQ(P.LineSpacing, Largest + Largest / 10);
    }
    F->TextMemScaleReset();
    // The reset gives every style 10 points, which is 20 half points, and does not return to the
    // sizes kept in Before.
    for (const TFontInfo& Info : S.TextStyles) EXPECT_EQ(Info.SizeHalfPoints, 20);
    for (const TParaInfo& P : S.ParaStyles) {
        EXPECT_EQ(P.LineSpacingType, rvlsPercent);
        EXPECT_EQ(P.LineSpacing, 100);
    }
}

TEST_F(ComposerView, theWindowsKeysZoomMoveTheFocusAndResetWhileTheHTMLEditorHasIt) {
    Settings::Mail::DefTextFormat = false;
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(Show(F));
    TWebBrowser* Ed = F->FHTMLEd;
    ASSERT_TRUE(Ed);
    Ed->setFocus();
    // The focus may arrive only after some events, so the test waits for it. The keys below are
    // meant for the case where the HTML editor has the focus.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return F->HTMLEdFocused(); }, 5000));
    QTest::keyClick(Ed, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(F->FScalePrecent, 100) << "Ctrl+Shift+Plus does not zoom";
    QTest::keyClick(Ed, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(F->FScalePrecent, 115);
    QTest::keyClick(Ed, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(F->FScalePrecent, 100);
    // Two steps up bring the zoom to 132, so the reset by key has something to undo.
    F->TextMemScaleUp();
    F->TextMemScaleUp();
    ASSERT_EQ(F->FScalePrecent, 132);
    QTest::keyClick(Ed, Qt::Key_0, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(F->FScalePrecent, 100);
    EXPECT_EQ(Ed->GetCurrentScale(), 100);
    // Shift+Tab in the body to the subject, Tab in the subject to the body.
    QTest::keyClick(Ed, Qt::Key_Backtab, Qt::ShiftModifier);
    // The subject is a combo box whose inner line edit may hold the focus, so both places count.
    // For the same reason the Tab below goes to the widget that really has the focus.
    EXPECT_TRUE(F->SubjectCB->hasFocus() || F->SubjectCB->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(F->HTMLEdFocused());
}

TEST_F(ComposerView, altShowsTheHiddenMenuBarUntilAMomentAfterItsMenusClose) {
    Settings::MsgEdit::ShowMenuBar = false;
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(Show(F));
    ASSERT_FALSE(F->TopPan->isVisible());
    QTest::keyPress(F->SubjectCB, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(F->TopPan->isVisible());
    EXPECT_TRUE(F->MenuHideTimer->isActive());
    EXPECT_EQ(F->MenuHideTimer->interval(), 400);
    QTest::keyRelease(F->SubjectCB, Qt::Key_Alt);
    // With no menu active any longer, nothing keeps the bar open and the timer may hide it.
    F->TopPan->setActiveAction(nullptr);
    QElapsedTimer Clock;
    Clock.start();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return !F->TopPan->isVisible(); }, 3000));
    // The limit lies below the interval of 400 because the timer may have started at the key
    // press, before this clock did.
    EXPECT_GE(Clock.elapsed(), 300);
    EXPECT_FALSE(F->MenuHideTimer->isActive());
    // Shown by the setting, it stays.
    F->MenuBarMIClick();
    EXPECT_TRUE(Settings::MsgEdit::ShowMenuBar.Get());
    EXPECT_TRUE(F->TopPan->isVisible());
    // Calling the timer's handler directly shows that even a late tick leaves the bar alone once
    // the setting is on. KeyMenuCommand then returns false, as there is no hidden bar to bring up.
    F->MenuHideTimerTimer();
    EXPECT_TRUE(F->TopPan->isVisible());
    EXPECT_FALSE(F->KeyMenuCommand());
}

TEST_F(ComposerView, theWheelScrollsWhatLiesUnderThePointer) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    ASSERT_TRUE(F->FTextMode);
    QString Long;
    // Enough lines are needed for the editor to have a scroll range; the check of the bar's
    // maximum below confirms it.
    for (int I = 0; I < 300; ++I) Long += QStringLiteral("line %1\r\n").arg(I);
    F->SetPlainText(Long);
    // A caption among tiles in a scroll box, below the editor.
    auto* Box = new QScrollArea(F->TextTS);
    auto* Tiles = new QWidget;
    auto* TilesL = new QVBoxLayout(Tiles);
    auto* Caption = new QLabel(QStringLiteral("caption.pdf"));
    TilesL->addWidget(Caption);
    TilesL->addStretch(1);
    // The content is far taller than the box's fixed 120 pixels, so the box can scroll. The label
    // itself cannot, which means that a wheel over it has to reach the box around it.
    Tiles->setMinimumHeight(2000);
    Box->setWidget(Tiles);
    Box->setFixedHeight(120);
    F->TextTS->layout()->addWidget(Box);
    ASSERT_TRUE(Show(F));
    // The focus is put on the subject and waited for, so that the editor below the pointer is
    // surely not the focused control when the wheel arrives.
    F->SubjectCB->setFocus();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return F->SubjectCB->hasFocus(); }, 5000));
    QScrollBar* EdBar = F->TextEd->verticalScrollBar();
    ASSERT_GT(EdBar->maximum(), 0);
    EdBar->setValue(0);
    Wheel(F->SubjectCB, F->TextEd->viewport(), -120);
    EXPECT_GT(EdBar->value(), 0) << "the unfocused editor under the pointer scrolls";
    QScrollBar* BoxBar = Box->verticalScrollBar();
    BoxBar->setValue(0);
    Wheel(Caption, Caption, -120);
    // One wheel notch of 120 moves the box by 16 pixels, and the same notch the other way brings
    // it back to 0.
    EXPECT_EQ(BoxBar->value(), 16);
    Wheel(Caption, Caption, 120);
    EXPECT_EQ(BoxBar->value(), 0);
}

// A control that hands every wheel event back to its window, as one at the
// end of its scrolling does.
class TPassingControl : public QWidget {
public:
    // StrongFocus takes the focus by Tab or click but not by the wheel, so the subject keeps it
    // while the wheel is turned over this control.
    explicit TPassingControl(QWidget* Parent) : QWidget(Parent) { setFocusPolicy(Qt::StrongFocus); }
    int FReceived = 0;

protected:
    void wheelEvent(QWheelEvent* Event) override {
        ++FReceived;
        // Far more than one means the window sends it round again.
        if (FReceived > 50) return;
        // The event is built anew with a position local to the window but the same global one, so
        // the window finds this control under the pointer again. sendEvent returns only after
        // delivery, so a window that kept forwarding would nest these calls deeper and deeper,
        // which the limit above ends.
        QWheelEvent Back(window()->mapFromGlobal(Event->globalPosition()), Event->globalPosition(), Event->pixelDelta(),
                         Event->angleDelta(), Event->buttons(), Event->modifiers(), Event->phase(), Event->inverted());
        QCoreApplication::sendEvent(window(), &Back);
    }
};

TEST_F(ComposerView, aForwardedWheelPassedBackIsNotForwardedAgain) {
    TMessageEditForm* F = Open();
    ASSERT_TRUE(F);
    auto* Control = new TPassingControl(F->TextTS);
    Control->setMinimumHeight(80);
    F->TextTS->layout()->addWidget(Control);
    ASSERT_TRUE(Show(F));
    F->SubjectCB->setFocus();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return F->SubjectCB->hasFocus(); }, 5000));
    Wheel(F->SubjectCB, Control, -120);
    // The subject gets the event, the window forwards it to the control, and the copy handed back
    // is dropped: one call. The forwarding target must be empty again afterwards, or later wheel
    // events would be taken for returned ones.
    EXPECT_EQ(Control->FReceived, 1);
    EXPECT_EQ(TMessageEditForm::WheelForwardTarget(), nullptr);
    // Over the control itself it takes the wheel as it comes; handed back,
    // the window forwards it once more, and no further.
    Wheel(Control, Control, -120);
    // The count goes on from 1. Direct delivery makes it 2, the window's single forwarding of the
    // copy makes it 3, and the second copy handed back ends there.
    EXPECT_EQ(Control->FReceived, 3);
}

} // namespace
