// The contacts window's customised panel and saved views over an embedded
// database: closing and pinning the panel, its links, saving a view (the
// name loop), applying one on another day and in a group, the default view,
// clearing every filter and the data password before private contacts show;
// the layout commands, the details splitter, the people layout's sort menu
// and the scrolling while dragging; the e-mail recipients, the meeting, the
// membership dialog's place and the recent searches; the letters bar.
#include "modules/contacts/ContactsForm.h"
#include "testing/ProgramShellFake.h"
#include "modules/calendar/tests/ErrorBoxes.h"
#include "testing/TestSupport.h"
#include "testing/ExportShellFake.h"

#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/settings/Languages.h"
#include "core/items/ContactField.h"
#include "core/items/Participant.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/Edits.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "modules/contacts/tests/ContactsSelection.h"
#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/contacts/ContactsList.h"
#include "modules/frames/SyncThr.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/LetterAlphabets.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/shell/ShellServices.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/TagText.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <functional>
#include <stdexcept>
#include <QComboBox>
#include <QCursor>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <cmath>

namespace {

// These tests run the real contacts window over the fixture's database by calling its handlers
// directly, then compare the window's fields, the stored templates and the global settings with
// what is expected. Contacts and views are first written with NewContact and AddView, Open creates
// the window and waits for its first load, and Choose applies a view through the panel's combo
// box. SetUp replaces what would wait for a user or change from day to day: a timer answers the
// name prompt, a hook answers the password question and the clock stands still. Filters, hooks and
// settings are shared by the whole process, so TearDown has to put them back before the next test.
// ContactsLettersTest adds language files of its own on top of this for the letters bar.
class ContactsSavedViewsTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        // Fixed captions make the expected label texts independent of a language file. Case
        // matters here: 758 is given as "Has Phone", and the label test expects the link to read
        // "has phone".
        SetLangTexts({{2004, QStringLiteral("Customized")}, {2034, QStringLiteral("tags")},
                      {2035, QStringLiteral("modified")}, {758, QStringLiteral("Has Phone")},
                      {2010, QStringLiteral("filtered")}, {2006, QStringLiteral("private hidden")},
                      {805, QStringLiteral("View")}, {1308, QStringLiteral("Default view")},
                      {1309, QStringLiteral("Manage")}});
        Settings::Contacts::QuickAdd = false;
        Settings::Contacts::VerticalSplit2 = 0;
        // The flags are static, so an earlier test may have left them cleared. Raising them marks
        // everything as outdated for the new window, and Loaded waits until the contacts and
        // groups flags have dropped again.
        TContactsForm::FieldsChanged = TContactsForm::ContactsChanged = TContactsForm::GroupsChanged = true;
        // The name prompt is answered as the user would, from Names; with
        // none left it is cancelled.
        NameAnswers = std::make_unique<QTimer>();
        // The save command does not return while its prompt is open, so the answer has to come
        // from a timer that keeps firing inside the dialog's own event loop. Ticks without a
        // visible prompt do nothing.
        QObject::connect(NameAnswers.get(), &QTimer::timeout, [this] {
            TInputTextDialog* d = vexauitest::VisibleTopLevel<TInputTextDialog>();
            // The timer fires every 10 ms and may meet the same dialog again before it has closed.
            // The mark on the dialog keeps one prompt from taking two entries of Names or being
            // recorded twice.
            if (!d || d->property("Answered").toBool()) return;
            d->setProperty("Answered", true);
            // Recorded before the text is overwritten, so Asked holds the name each prompt
            // suggested, such as "View 1". A prompt that is then cancelled counts as well.
            Asked << d->TextEd->text();
            if (Names.isEmpty()) {
                d->CancelBtn->click();
                return;
            }
            d->TextEd->setText(Names.takeFirst());
            d->OKBtn->click();
        });
        NameAnswers->start(10);
        // Counting the calls lets a test tell "not asked" from "asked and refused", which the
        // returned value alone would not show.
        TContactsForm::DataPasswordHook = [this] {
            ++PasswordAsks;
            return PasswordGiven;
        };
        // Noon rather than midnight: a date bound worked out from "today" must come out as a whole
        // number, so a time of day that slipped into it would show up as a stray half.
        TDateTime::SetClockForTesting(TDateTime(Day0 + 0.5));
    }
    void TearDown() override {
        // The window goes first, while the hooks, the clock, the settings and the database it may
        // still use are in place. The refresh threads are stopped next, before the database
        // fixture is taken down at the end.
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        TContactsForm::ContactsUndoStack.reset();
        NameAnswers.reset();
        // The hook captures this fixture object, which is destroyed after the test, so it must not
        // stay installed.
        TContactsForm::DataPasswordHook = nullptr;
        TDateTime::ReleaseClockForTesting();
        // These hooks and the mail handler capture local variables of a test body by reference.
        // Clearing them here also covers a test that was left early by a failed ASSERT.
        TContactsForm::MeetingHook = nullptr;
        TContactsForm::MembershipHook = nullptr;
        SetComposeMailHandler({});
        UIValues::SearchHistory::ContFind = QStringList();
        HidePrivateInModule[miContacts] = false;
        TContactsForm::QuickFilterPhones = TContactsForm::QuickFilterEmails = false;
        TContactsForm::QuickFilterAddresses = TContactsForm::QuickFilterAttachments = false;
        Settings::Options::HideCustomViewBar.Reset();
        Settings::Options::CustomViewBarForced.Reset();
        Settings::Contacts::QuickAdd.Reset();
        Settings::Contacts::VerticalSplit2.Reset();
        FormsDBTest::TearDown();
    }
    // Writes a contact through a list of its own and returns its ID. The first argument goes into
    // field 1, and the pairs add further fields by field ID. The tests add their contacts before
    // Open, so the first load already finds them.
    qint64 NewContact(const QString& first, bool isPrivate = false,
                      const std::vector<std::pair<qint32, QString>>& fields = {}) {
        TContactList list(*Main, false, false);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, first);
        for (const auto& [id, value] : fields) c->SetFieldByID(id, value);
        c->SetidAccount(1);
        c->Store(false);
        // The row has to exist before it can be updated, so the private mark is set by SQL after
        // Store. ReadAccess 0 is what the hide-private switch acts on.
        if (isPrivate)
            Main->ExecWriteSQL(1, QStringLiteral("update Contacts set ReadAccess=0 where idContact=:P0"), c->idItem(),
                               false);
        return c->idItem();
    }
    // Expected is the number of contacts the list must show after the first load. The function
    // returns void because the ASSERT macros need that.
    void Open(int expected, int layout = 0) {
        // Set before the window is constructed, so that construction and the first load both see
        // the wanted layout instead of switching to it later.
        Settings::Contacts::VerticalSplit2 = layout;
        Form = std::make_unique<TContactsForm>();
        Form->resize(1000, 700);
        Form->UpdateData();
        Form->show();
        ASSERT_TRUE(Loaded(expected));
    }
    // Handles events until the list has the expected count and both change flags are down, for at
    // most 20 seconds. The count alone would not do: an expected 0 would match a list that has not
    // been loaded yet.
    bool Loaded(int expected) {
        return vexatest::ProcessUntil(
            [&] {
                return Form->GetListContactCount() == expected && !TContactsForm::ContactsChanged &&
                       !TContactsForm::GroupsChanged;
            },
            20000);
    }
    // Stores a view directly, without the window or its name prompt, so a test can give it any
    // text, even lines the window would not write. Each call replaces Views, so a returned pointer
    // should not be kept across another call.
    TTemplate* AddView(const QString& Name, const QStringList& Text) {
        Views = std::make_unique<TTemplateList>(*Main);
        TTemplate* t = Views->AddNew();
        t->SetTemplateType(ttContactsView);
        t->SetName(Name);
        t->SetText(Text);
        t->Store(false);
        return t;
    }
    // The saved view named so, chosen in the panel's combo box.
    void Choose(const QString& Name) {
        // Brought up to date first, so that the combo box also lists views stored since the panel
        // was last filled.
        Form->UpdateCustomizedPnl();
        const int index = Form->ViewTemplatesCB->findText(Name);
        // Above 0 rules out two cases at once: -1 for a name that is not listed, and 0, which is
        // the entry of the default view.
        ASSERT_GT(index, 0) << Name.toStdString();
        Form->ViewTemplatesCB->setCurrentIndex(index);
        // Qt reports a choice made by the user through a signal that setCurrentIndex does not
        // send, so the handler is called here with the same index.
        Form->ViewTemplatesCBChange(index);
    }
    // Loads a fresh list from the database, so the result shows what was really stored or deleted
    // and not what the window still holds in memory.
    QStringList StoredTemplateNames(TTemplateType Type) {
        TTemplateList list(*Main);
        list.Load(Type);
        QStringList names;
        for (qsizetype i = 0; i < list.Count(); ++i) names << list.Get(i)->Name();
        return names;
    }
    // A view that is not found yields a marker line instead of an empty list, so a failed
    // comparison tells a missing view from one stored without text.
    QStringList StoredViewText(const QString& Name) {
        TTemplateList list(*Main);
        list.Load(ttContactsView);
        const qsizetype i = list.IndexOfTemplate(Name);
        return i < 0 ? QStringList{QStringLiteral("<missing>")} : list.Get(i)->Text();
    }
    // A group's column filter is stored as a template whose name is the group's ID in decimal
    // digits. The name follows the focused group and needs an open window.
    QString GroupName() const { return QString::number(Form->GetFocusedGroupID()); }

    static constexpr double Day0 = 46000; // a fixed day, the clock of the tests
    std::unique_ptr<TContactsForm> Form;
    std::unique_ptr<TTemplateList> Views;
    std::unique_ptr<QTimer> NameAnswers;
    // The texts the name prompts opened with, in order, one for each prompt.
    QStringList Asked;
    // Answers for the coming name prompts, taken from the front. An empty list means the next
    // prompt is cancelled.
    QStringList Names;
    int PasswordAsks = 0;
    bool PasswordGiven = false;
};

// Two settings decide about the panel, each a bit mask with one bit per module: one forces it to
// show, the other hides it. The test walks through both for the contacts bit and shows that hiding
// outweighs a customised window.
TEST_F(ContactsSavedViewsTest, closingHidesThePanelUntilTheDigitGoesAndPinningShowsItUncustomised) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Form->UpdateCustomizedPnl();
    EXPECT_TRUE(Form->CustomizedPnl->isHidden()) << "nothing customised";
    Form->CustomizedPinBtnClick();
    EXPECT_FALSE(Form->CustomizedPnl->isHidden()) << "pinned";
    EXPECT_TRUE(Settings::Options::CustomViewBarForced.Get() & (1u << miContacts));
    // Closing does two things: it drops the forcing bit that pinning has set, and it sets the
    // hiding bit, which is why the quick filter switched on below does not bring the panel back.
    Form->CustHideBtnClick();
    EXPECT_TRUE(Form->CustomizedPnl->isHidden());
    EXPECT_FALSE(Settings::Options::CustomViewBarForced.Get() & (1u << miContacts)) << "closing unpins";
    TContactsForm::QuickFilterPhones = true;
    Form->UpdateCustomizedPnl();
    EXPECT_TRUE(Form->CustomizedPnl->isHidden()) << "closed stays closed while customised";
    // Only the contacts bit is taken out of the mask, so the other modules keep their choice. The
    // panel then returns because the phones filter still counts as a customisation.
    Settings::Options::HideCustomViewBar.Set(Settings::Options::HideCustomViewBar.Get() & ~(1u << miContacts));
    Form->UpdateCustomizedPnl();
    EXPECT_FALSE(Form->CustomizedPnl->isHidden());
}

TEST_F(ContactsSavedViewsTest, theLabelLinksEveryActivePartInOrderAndEachLinkOffersItsEntry) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    // The three parts are set directly in the window's state. Parts that are off, such as the
    // e-mail filter or a date bound, must leave no link in the label.
    Form->FTagsFiltered = {QStringLiteral("work")};
    TContactsForm::QuickFilterPhones = true;
    HidePrivateInModule[miContacts] = true;
    Form->UpdateCustomizedPnl();
    EXPECT_EQ(Form->CustomizedLbl->Caption(),
              QStringLiteral("Customized: <a href=\"tags\">tags</a>, <a href=\"q_phone\">has phone</a>, "
                             "<a href=\"private\">private hidden</a>"));
    // What the popup menu must offer for a link: which of the three entries is visible and the
    // number the Clear entry carries. A Context of -1 means that number is not checked.
    struct TCase {
        const char* URL;
        bool Clear, Show, ClearFilter;
        int Context;
    };
    // Links of parts that are not active, such as "modified" and "q_email", are tried too: the
    // entry offered depends on the link's address and not on the current filters.
    const TCase cases[] = {{"tags", true, false, false, 0},      {"modified", true, false, false, 1},
                           {"q_phone", true, false, false, 21},  {"q_email", true, false, false, 22},
                           {"q_address", true, false, false, 23}, {"q_attachment", true, false, false, 24},
                           {"private", false, true, false, -1},  {"filtered", false, false, true, -1}};
    for (const TCase& c : cases) {
        Form->CustomizedLblURLClick(QLatin1String(c.URL));
        Form->CustomizedPM->hide();
        // QAction::isVisible tells whether the entry is offered, not whether the menu is on the
        // screen, so it can still be read after the menu was hidden.
        EXPECT_EQ(Form->CustomizedClearMI->isVisible(), c.Clear) << c.URL;
        EXPECT_EQ(Form->CustomizedShowMI->isVisible(), c.Show) << c.URL;
        EXPECT_EQ(Form->CustomizedClearFilterMI->isVisible(), c.ClearFilter) << c.URL;
        if (c.Context >= 0) EXPECT_EQ(Form->CustomizedClearMI->property("HelpContext").toInt(), c.Context) << c.URL;
    }
    // The phones entry switches only that quick filter off.
    Form->CustomizedLblURLClick(QStringLiteral("q_phone"));
    Form->CustomizedPM->hide();
    // The Clear entry acts on the link clicked last, here the phones one with number 21, so the
    // tags set at the start have to survive.
    Form->CustomizedClearMIClick();
    EXPECT_FALSE(TContactsForm::QuickFilterPhones);
    EXPECT_EQ(Form->FTagsFiltered, QStringList{QStringLiteral("work")});
}

// Saves a view through the window, checks its stored lines one by one, then changes the state and
// the day and applies the view again. The date bound is the delicate part, as it is stored as a
// distance in days and not as a date.
TEST_F(ContactsSavedViewsTest, aSavedViewReadsBackOnAnotherDayWithItsRelativeDateWindowAndBothSortFields) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    // A minus before a field ID means descending, so this sorts by field 1 ascending and then by
    // field 2 descending.
    Form->FContView->SetSortFields({QStringLiteral("1"), QStringLiteral("-2")});
    Form->FTagsFiltered = {QStringLiteral("home"), QStringLiteral("work")};
    TContactsForm::QuickFilterEmails = true;
    TContactsForm::QuickFilterAttachments = true;
    Form->FModiFilterBefore = TDateTime(Day0 - 7);
    Names = {QStringLiteral("Week")};
    Form->CustomizedSaveMIClick();
    EXPECT_EQ(Asked, QStringList{QStringLiteral("View 1")});
    const QStringList text = StoredViewText(QStringLiteral("Week"));
    // The checks below index into the list, so a text that is too short has to end the test here.
    ASSERT_GE(text.size(), 6);
    EXPECT_EQ(text[0], QStringLiteral("HidePrivate=0"));
    EXPECT_EQ(text[1], QStringLiteral("SortFields=1,-2"));
    // Just the key is compared, because the columns and widths behind it come from the window's
    // current list.
    EXPECT_TRUE(text[2].startsWith(QLatin1String("Fields="))) << text[2].toStdString();
    // Comparing the whole rest also proves an absence: with no lower date bound set, there is no
    // ModiFilterAfter line. The upper bound of Day0 - 7 is stored as 7, the days back from the day
    // of saving.
    EXPECT_EQ(text.mid(3), (QStringList{QStringLiteral("Tags=home,work"), QStringLiteral("Quick=|attachment|emails"),
                                        QStringLiteral("ModiFilterBefore=7")}));
    EXPECT_GT(Form->FCurCustTemplateID, 0);

    // Ten days later, from a different shape with a lower date bound.
    TDateTime::SetClockForTesting(TDateTime(Day0 + 10.5));
    // Each part is set to something the view does not contain, including a phones filter and a
    // lower bound it lacks. The checks can then pass only if applying replaces the state rather
    // than adding to it.
    Form->FContView->SetSortFields({QStringLiteral("3")});
    Form->FTagsFiltered.clear();
    TContactsForm::QuickFilterEmails = TContactsForm::QuickFilterAttachments = false;
    TContactsForm::QuickFilterPhones = true;
    Form->FModiFilterBefore = TDateTime();
    Form->FModiFilterAfter = TDateTime(Day0 - 100);
    Choose(QStringLiteral("Week"));
    EXPECT_EQ(Form->FContView->SortFields(), (QStringList{QStringLiteral("1"), QStringLiteral("-2")}));
    EXPECT_EQ(Form->FTagsFiltered, (QStringList{QStringLiteral("home"), QStringLiteral("work")}));
    EXPECT_TRUE(TContactsForm::QuickFilterEmails && TContactsForm::QuickFilterAttachments);
    EXPECT_FALSE(TContactsForm::QuickFilterPhones);
    // With Day0 at 46000 the view was saved with the bound 45993. Applied ten days later it gives
    // 46010 - 7 = 46003, without the half day of the clock.
    EXPECT_EQ(double(Form->FModiFilterBefore), Day0 + 10 - 7) << "seven days before the day it is applied";
    EXPECT_EQ(double(Form->FModiFilterAfter), 0.0) << "no lower bound in the view clears the current one";
    EXPECT_EQ(Form->ViewTemplatesCB->currentText(), QStringLiteral("Week"));
}

// Applies a view full of malformed values and then one without filter lines. Lines with a known
// key set the view's options, and the remaining lines become the column filter stored for the
// focused group.
TEST_F(ContactsSavedViewsTest, applyingReplacesOrDeletesTheGroupsColumnFilterAndToleratesForeignTexts) {
    NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"));
    Open(2);
    // Keys in other cases, numbers that are none, an unknown column id and
    // a broken width; the rest is the column filter.
    AddView(QStringLiteral("Without Ann"),
            {QStringLiteral("1=Ann"), QStringLiteral("hideprivate=x"), QStringLiteral("SORTFIELDS=abc,1"),
             QStringLiteral("Fields=1=xx"), QStringLiteral("quick=|phones"), QStringLiteral("modifilterafter=z"),
             QStringLiteral("not a filter line")});
    // Has no filter line, so applying it must remove the group's filter. The column ID 99999 is
    // unknown and must do no harm either.
    AddView(QStringLiteral("Everyone"), {QStringLiteral("HidePrivate=0"), QStringLiteral("Fields=99999=40")});
    const qsizetype columns = Form->FContView->Fields().Count();
    Choose(QStringLiteral("Without Ann"));
    ASSERT_TRUE(Loaded(0)) << "the phones quick filter is on and nobody has a phone";
    EXPECT_FALSE(HidePrivateInModule[miContacts]);
    // Of "abc,1" the part that is no number is dropped and the valid one kept. The key was written
    // in capitals, so this also shows that keys match in any case.
    EXPECT_EQ(Form->FContView->SortFields(), QStringList{QStringLiteral("1")});
    EXPECT_EQ(Form->FContView->Fields().Count(), columns) << "a broken width leaves the columns";
    EXPECT_EQ(double(Form->FModiFilterAfter), Day0) << "a bound that is no number means today";
    ASSERT_TRUE(Form->FSavedFilters->FindTemplate(GroupName(), false));
    // Two lines are left for the filter: "1=Ann", which stands first in the text, and the line
    // without any key, which is kept as it is.
    EXPECT_EQ(Form->FSavedFilters->FindTemplate(GroupName(), false)->Text(),
              (QStringList{QStringLiteral("1=Ann"), QStringLiteral("not a filter line")}));
    // With the phones filter off, the column filter alone decides. Its line "1=Ann" names a value
    // to leave out, so Bob is the one contact that remains.
    TContactsForm::QuickFilterPhones = false;
    Form->LoadContacts(QString(), false);
    ASSERT_TRUE(Loaded(1)) << "the column filter leaves Ann out";

    Choose(QStringLiteral("Everyone"));
    ASSERT_TRUE(Loaded(2));
    EXPECT_EQ(Form->FSavedFilters->FindTemplate(GroupName(), false), nullptr) << "a view without filter lines";
    // Checked in the database as well, since a filter removed only from the window's list would be
    // back the next time the templates are loaded.
    EXPECT_FALSE(StoredTemplateNames(ttContactsFilter).contains(GroupName()));
}

TEST_F(ContactsSavedViewsTest, theDefaultViewClearsTheFiltersButKeepsTheQuickOnes) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    TContactsForm::QuickFilterPhones = true;
    Form->FTagsFiltered = {QStringLiteral("work")};
    Form->FModiFilterAfter = TDateTime(Day0 - 3);
    // The filter and the view ID are put in by hand, as if a saved view with ID 5 were active.
    // Index 0 of the combo box then has to drop both.
    Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("1=Ann")});
    Form->FCurCustTemplateID = 5;
    Form->UpdateCustomizedPnl();
    Form->ViewTemplatesCBChange(0);
    EXPECT_TRUE(TContactsForm::QuickFilterPhones);
    EXPECT_TRUE(Form->FTagsFiltered.isEmpty());
    EXPECT_EQ(double(Form->FModiFilterAfter), 0.0);
    EXPECT_EQ(Form->FFilters, nullptr);
    // The flag must be down again when the handler returns; left raised, it would go on affecting
    // later updates of the panel.
    EXPECT_FALSE(Form->FPreventCustomizedHide);
    EXPECT_EQ(Form->FCurCustTemplateID, -1) << "no saved view, still customised by the quick filter";
}

// The name loop ends only with a usable name or with Cancel. An empty name and a refused
// replacement both lead back to the prompt.
TEST_F(ContactsSavedViewsTest, savingUnderAUsedNameAsksAndNoAsksForAnotherName) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Names = {QStringLiteral("Mine")};
    Form->CustomizedSaveMIClick();
    const qint32 first = Form->FCurCustTemplateID;
    TPromptAnswerer answers;
    // The answers are used in this order: the first question about replacing the view gets No, the
    // second gets Yes.
    answers.AnswerButton(IDNO);
    answers.AnswerButton(IDYES);
    Asked.clear();
    // Traced through the loop: the blanks are refused without a question, the first "Mine" raises
    // the question answered No, the second "Mine" the one answered Yes. That makes three name
    // prompts but two questions.
    Names = {QStringLiteral("  "), QStringLiteral("Mine"), QStringLiteral("Mine")};
    Form->CustomizedSaveMIClick();
    EXPECT_EQ(Asked.size(), 3) << "an empty name and No both ask again";
    EXPECT_EQ(Asked.value(0), QStringLiteral("View 1"));
    ASSERT_EQ(answers.Calls().size(), 2);
    EXPECT_EQ(StoredTemplateNames(ttContactsView), QStringList{QStringLiteral("Mine")}) << "Yes replaced it";
    // Replacing stores a new template and removes the old one, so the current view's ID has to
    // change although the name stays the same.
    EXPECT_NE(Form->FCurCustTemplateID, first);
    // Cancel saves nothing.
    Names.clear();
    Form->CustomizedSaveMIClick();
    EXPECT_EQ(StoredTemplateNames(ttContactsView), QStringList{QStringLiteral("Mine")});
}

// Three commands can bring hidden private contacts back, and each has to ask for the data password
// first. A refusal keeps the contacts hidden but must not stop the rest of the command.
TEST_F(ContactsSavedViewsTest, privateContactsShowAgainOnlyWithTheDataPassword) {
    NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Secret"), true);
    Open(2);
    AddView(QStringLiteral("Open"), {QStringLiteral("HidePrivate=0"), QStringLiteral("Tags=work")});
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"saved view", [this] { Choose(QStringLiteral("Open")); }},
        {"default view", [this] { Form->ViewTemplatesCBChange(0); }},
        {"clear every filter", [this] { Form->ClearFilterTBMIClick(); }}};
    // Every command runs twice, first refused and then accepted, starting each time from hidden
    // private contacts and a tag filter that none of the commands sets.
    for (const auto& [name, run] : commands) {
        for (const bool given : {false, true}) {
            HidePrivateInModule[miContacts] = true;
            Form->FTagsFiltered = {QStringLiteral("other")};
            PasswordGiven = given;
            PasswordAsks = 0;
            run();
            EXPECT_EQ(PasswordAsks, 1) << name;
            EXPECT_EQ(HidePrivateInModule[miContacts].load(), !given) << name;
            // The saved view turns the tags into "work" and the other two commands clear them, so
            // a value still equal to "other" would mean the refusal had ended the whole command.
            EXPECT_NE(Form->FTagsFiltered, QStringList{QStringLiteral("other")}) << name << ": the rest applied";
        }
    }
    // Nothing hidden: nothing asked.
    PasswordAsks = 0;
    // The last round above was accepted, so private contacts are already visible and clearing the
    // filters has nothing to ask about.
    Form->ClearFilterTBMIClick();
    EXPECT_EQ(PasswordAsks, 0);
    ASSERT_TRUE(Loaded(2));
}

TEST_F(ContactsSavedViewsTest, clearingTheColumnFilterLeavesTheOtherGroupsFilters) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    // The same filter is stored for the focused group and for another group ID. Clearing may
    // delete the first one only, in memory and in the database.
    for (const QString& name : {GroupName(), QStringLiteral("987654")}) {
        TTemplate* t = Form->FSavedFilters->AddNew();
        t->SetTemplateType(ttContactsFilter);
        t->SetName(name);
        t->SetText({QStringLiteral("1=Ann")});
        t->Store(false);
    }
    Form->FFilters = std::make_unique<QStringList>();
    Form->LoadContacts(QString(), false);
    // The filter "1=Ann" leaves out the only contact, which proves that it is in force before it
    // is cleared.
    ASSERT_TRUE(Loaded(0));
    Form->CustomizedClearFilterMIClick();
    ASSERT_TRUE(Loaded(1));
    EXPECT_EQ(StoredTemplateNames(ttContactsFilter), QStringList{QStringLiteral("987654")});
}

// Choosing the layout that is already active must first save the current pane size and then apply
// it. In the opposite order the pane would jump back to the old stored size.
TEST_F(ContactsSavedViewsTest, choosingTheActiveLayoutAgainSavesAppliesAndReloads) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    int loads = 0;
    // Counts the loads through the window's log texts. The hook captures a local variable, so it
    // is removed again right after the command.
    TContactsForm::LoadLogHook = [&loads](const QString& Text) { loads += Text == QLatin1String("Loading") ? 1 : 0; };
    auto* outer = qobject_cast<QSplitter*>(Form->ListsPan->parentWidget());
    ASSERT_TRUE(outer);
    outer->setSizes({500, 200});
    const int pane = Form->PreviewPnl->height();
    // A stored height that differs from the pane's real one makes the order visible: had the
    // layout been applied before saving, the pane would end up with 90.
    Settings::Layout::ContactsHeight = 90;
    Form->LayoutVSMIPopup(Form->TableViewVSMI);
    EXPECT_TRUE(Form->TableViewVSMI->actions()[1]->isChecked()) << "details at the bottom";
    Form->TableViewVSMI->actions()[1]->trigger();
    TContactsForm::LoadLogHook = nullptr;
    EXPECT_EQ(int(Settings::Layout::ContactsHeight), pane) << "saved first";
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(Form->PreviewPnl->height(), pane) << "applied from what was saved";
    // The submenu's entries give the modes 3, 0 and 1.
    for (const auto& [position, mode] : {std::pair{0, 3}, std::pair{2, 1}, std::pair{1, 0}}) {
        Form->SplitModeClick(position);
        EXPECT_EQ(int(Settings::Contacts::VerticalSplit2), mode);
        // The mark is read from the second submenu, which shares its popup handler with the first,
        // so both are shown to follow the current mode.
        Form->LayoutVSMIPopup(Form->TableViewTBSMI);
        EXPECT_TRUE(Form->TableViewTBSMI->actions()[position]->isChecked()) << position;
    }
}

TEST_F(ContactsSavedViewsTest, theDetailsPaneBelowSixtyPixelsCollapsesAndHidesItsPageControl) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    // A contact is made current so that the details pane has something to show when the page
    // control's visibility is checked.
    Form->ContactsVT->setCurrentIndex(Form->FContactsModel->index(0, 0));
    auto* outer = qobject_cast<QSplitter*>(Form->ListsPan->parentWidget());
    outer->setSizes({400, 300});
    // QSplitter::setSizes sends no splitterMoved signal, so the handler that follows a real drag
    // is called by hand.
    Form->Splitter1Moved();
    EXPECT_FALSE(Form->ContactEditPC->isHidden());
    // The limit is exact: 59 pixels collapse the pane to 0, while 60 are left as they are.
    EXPECT_EQ(Form->Splitter1CanResize(59), 0);
    EXPECT_EQ(Form->Splitter1CanResize(60), 60);
    // Dragged down until the pane is 40 pixels high.
    QWidget* handle = Form->Splitter1;
    const QPoint start = handle->rect().center();
    // Moving the handle down by the pane's height less 40 would leave 40 pixels, which is below
    // the limit of 60 and so collapses the pane.
    const int drop = Form->PreviewPnl->height() - 40;
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // Built by hand so that the event states the left button as held; a splitter handle follows
    // moves only while it is down.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, drop)), handle->mapToGlobal(QPointF(start + QPoint(0, drop))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, drop));
    EXPECT_EQ(Form->PreviewPnl->height(), 0);
    EXPECT_TRUE(Form->ContactEditPC->isHidden());
    // Opened again, the page control is back.
    outer->setSizes({400, 300});
    Form->Splitter1Moved();
    EXPECT_FALSE(Form->ContactEditPC->isHidden());
    // Beside the list the lists keep their left part.
    Form->SplitModeClick(2);
    // Position 2 selects mode 1, where the value is a width and other limits hold. A request for 0
    // is not a collapse here but is raised to at least the list's left edge plus 20 pixels.
    EXPECT_GE(Form->Splitter1CanResize(0), Form->ContactsVT->x() + 20);
    EXPECT_EQ(Form->Splitter1CanResize(400), 400);
}

// Sorting is kept as a signed field ID, negative for descending. The test covers the menu's marks
// first and then the changes of sign when entries are clicked.
TEST_F(ContactsSavedViewsTest, theSameSortEntryTwiceReversesButTheCreationTimeStaysNewestFirst) {
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Form->SplitModeClick(0);
    Form->FContView->SetSortField(2);
    Form->ListSortPMPopup();
    const QList<QAction*> entries = Form->ListSortPM->actions();
    ASSERT_EQ(entries.size(), 6);
    QList<int> tags;
    for (QAction* a : entries) tags << TagOf(a);
    EXPECT_EQ(tags, (QList<int>{1, 2, 21, 96, 94, 93}));
    EXPECT_TRUE(entries[1]->isChecked());
    // The arrow is part of the entry's text and shows the direction of the active sort, here
    // ascending by field 2.
    EXPECT_TRUE(entries[1]->text().endsWith(QStringLiteral(" \u2191"))) << entries[1]->text().toStdString();
    struct TStep {
        qint32 Field, Sort;
    };
    // Each step starts from the state the last one left. From 2 the entry 2 gives -2, then 2
    // again. Entry 94 begins with -94 and can be reversed to 94, whereas 93 stays at -93 however
    // often it is chosen.
    const TStep steps[] = {{2, -2}, {2, 2}, {1, 1}, {94, -94}, {94, 94}, {93, -93}, {93, -93}, {21, 21}};
    for (const TStep& s : steps) {
        Form->ListSortItemClick(s.Field);
        EXPECT_EQ(Form->FContView->SortField(), s.Sort) << s.Field;
    }
    Form->FContView->SetSortField(-93);
    Form->ListSortPMPopup();
    EXPECT_TRUE(Form->ListSortPM->actions()[5]->isChecked());
    EXPECT_EQ(Form->ListSortPM->actions()[5]->text(), GetLangStr(248)) << "no arrow on the creation time";
}

TEST_F(ContactsSavedViewsTest, theScrollTimerMovesTowardsTheNodeAboveOrBelowTheCursor) {
    // Sixty contacts make the list longer than the window, and the two-digit numbers keep the
    // order by name the same as the order by number.
    for (int i = 0; i < 60; ++i) NewContact(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
    Open(60);
    QScrollBar* bar = Form->ContactsVT->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Performs one timer step without waiting for the timer. The handler looks at the real cursor
    // position, so the cursor is moved first; the Tag selects the tree and the direction.
    const auto fire = [&](int Tag, QTreeView* Tree, int Y) {
        QCursor::setPos(Tree->viewport()->mapToGlobal(QPoint(10, Y)));
        Form->ScrollTimer->setProperty("Tag", Tag);
        Form->ScrollTimerTimer();
    };
    // Some platforms do not let a program move the cursor. One more attempt is made, and if the
    // cursor still is not there the test is skipped, because the steps below would prove nothing.
    if (QCursor::pos() != Form->ContactsVT->viewport()->mapToGlobal(QPoint(10, 2))) {
        QCursor::setPos(Form->ContactsVT->viewport()->mapToGlobal(QPoint(10, 2)));
        if (QCursor::pos() != Form->ContactsVT->viewport()->mapToGlobal(QPoint(10, 2)))
            GTEST_SKIP() << "the platform does not move the cursor";
    }
    // 4: down, from the last visible row.
    const int last = Form->ContactsVT->viewport()->height() - 2;
    bar->setValue(0);
    fire(4, Form->ContactsVT, last);
    EXPECT_GT(bar->value(), 0);
    // 3: up, from the first visible row.
    const int down = bar->value();
    fire(3, Form->ContactsVT, 2);
    EXPECT_LT(bar->value(), down);
    // Below the last node nothing moves.
    bar->setValue(bar->maximum());
    // The cursor is 50 pixels below the visible part of the list, where there is no node to scroll
    // to. Even with the direction up the position must stay.
    fire(3, Form->ContactsVT, Form->ContactsVT->viewport()->height() + 50);
    EXPECT_EQ(bar->value(), bar->maximum());
    // 1 and 2 act on the groups tree, whatever the list's cursor.
    QScrollBar* groups = Form->GroupsVT->verticalScrollBar();
    const int before = groups->value();
    fire(2, Form->GroupsVT, 2);
    fire(1, Form->GroupsVT, 2);
    EXPECT_EQ(groups->value(), before) << "a short tree does not scroll";
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Follows the addresses of selected contacts into the menu's entries and from there to the mail
// program. With several contacts selected the entries show just the field's caption; with one
// contact they show its address too.
TEST_F(ContactsSavedViewsTest, eMailEntriesAndRecipientsComeFromPlainAddressesAndNamesStayOnePhrase) {
    // The second enabled e-mail field after the first one (5).
    qint32 second = 0;
    {
        TContactList probe(*Main, false, false);
        TContactFieldList& fields = probe.Fields();
        for (qsizetype i = 0; i < fields.EnabledCount() && second == 0; ++i)
            if (fields.Get(i)->GetFieldType() == ftInternet && fields.Get(i)->idField() != 5)
                second = fields.Get(i)->idField();
    }
    ASSERT_NE(second, 0);
    NewContact(QStringLiteral("Ann"), false,
               {{5, QStringLiteral("ann@a.org")}, {second, QStringLiteral("ann@b.org")}, {18, QStringLiteral("https://ann.org")}});
    NewContact(QStringLiteral("Bob"), false, {{5, QStringLiteral("bob@a.org")}, {second, QStringLiteral("bob@b.org")}});
    NewContact(QStringLiteral("O\"Neil, Pat"), false, {{5, QStringLiteral("pat@a.org")}});
    Open(3);
    QStringList composed;
    // Takes the place of the mail program and reports the message as accepted. Subject, body and
    // recipients are joined with bars, so "||" at the start of an expected text means an empty
    // subject and an empty body.
    SetComposeMailHandler([&](const QString& Subject, const QString& Body, qint64, const QString& To) {
        composed << Subject + u'|' + Body + u'|' + To;
        return true;
    });
    SelectContactNames(*Form, {QStringLiteral("Ann"), QStringLiteral("Bob")});
    Form->ContactsVT->setFocus();
    EXPECT_EQ(Form->GetEmailFieldIDs(), QStringLiteral("5,") + QString::number(second)) << "the web address is no e-mail field";
    QMenu menu;
    Form->SendMailSMIPopup(&menu);
    QStringList captions;
    for (QAction* a : menu.actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{Form->FContView->GetFieldName(5), Form->FContView->GetFieldName(second)}));
    // The second entry stands for the second field, so both recipients must come with their b.org
    // address.
    menu.actions()[1]->trigger();
    EXPECT_EQ(composed, QStringList{QStringLiteral("||Ann <ann@b.org>, Bob <bob@b.org>")});
    // One contact: caption, colon, blank and its address.
    SelectContactNames(*Form, {QStringLiteral("Ann")});
    Form->SendMailSMIPopup(&menu);
    // The same menu is filled a second time. Two entries instead of four show that the handler
    // empties it first.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), Form->FContView->GetFieldName(5) + QStringLiteral(": ann@a.org"));
    // A comma and a quote in the name stay within one quoted phrase.
    SelectContactNames(*Form, {QStringLiteral("O\"Neil, Pat")});
    const QString pat = Form->GetEmailRecipients(5);
    EXPECT_EQ(pat, FormatMailboxAddress(QStringLiteral("O\"Neil, Pat"), QStringLiteral("pat@a.org")));
    EXPECT_TRUE(pat.startsWith(u'"')) << pat.toStdString();
    // One "<" means one recipient. A comma left outside the quotes would have split the name into
    // two addresses.
    EXPECT_EQ(pat.count(u'<'), 1);
    composed.clear();
    Form->SendEmailMIClick();
    EXPECT_EQ(composed, QStringList{QStringLiteral("||") + pat});
}

// The contact's name looks like markup. It has to reach the subject as text, since the subject
// itself is built as a link that is read as markup.
TEST_F(ContactsSavedViewsTest, theMeetingSubjectLinksToTheContactWithItsNameEscaped) {
    const qint64 id = NewContact(QStringLiteral("<b>Ann"));
    Open(1);
    SetLangTexts({{6258, QStringLiteral("Meeting with %s")}});
    SelectContactNames(*Form, {QStringLiteral("<b>Ann")});
    QStringList subjects;
    qint64 source = 0;
    // Stands in for creating the meeting and keeps what it would have received: the subject and
    // the contact it starts from.
    TContactsForm::MeetingHook = [&](const QString& Subject, TContact& Contact) {
        subjects << Subject;
        source = Contact.idItem();
    };
    Form->MeetingACIClick();
    ASSERT_EQ(subjects.size(), 1);
    TContact* contact = Form->GetFocusedContact();
    ASSERT_TRUE(contact);
    // ItemLinkMarkup is given the plain name and does the escaping itself, so escaping the name
    // beforehand would show up as a difference here.
    EXPECT_EQ(subjects[0], ItemLinkMarkup(contact->GetLink(), QStringLiteral("Meeting with <b>Ann")));
    EXPECT_TRUE(subjects[0].contains(contact->GetLink()));
    EXPECT_TRUE(subjects[0].contains(QStringLiteral("&lt;b&gt;Ann"))) << subjects[0].toStdString();
    EXPECT_EQ(source, id);
}

TEST_F(ContactsSavedViewsTest, theMembershipDialogOpensBelowTheMoreEntryOrInItsOwnPlaceAndAChangeRefreshes) {
    NewContact(QStringLiteral("Ann"));
    Open(1, 3);
    SelectContactNames(*Form, {QStringLiteral("Ann")});
    QList<QPoint> places;
    bool change = false;
    // Stands in for the dialog. It records where the dialog would open, and its result says
    // whether the membership was changed.
    TContactsForm::MembershipHook = [&](TContact&, int X, int Y) {
        places << QPoint(X, Y);
        return change;
    };
    QWidget* more = Form->ContActionsTB->widgetForAction(Form->MoreACSMI->menuAction());
    ASSERT_TRUE(more);
    const QPoint at = more->mapToGlobal(QPoint(0, 0));
    // The details can be refreshed in two ways, each with its own counter. The sum is compared, so
    // the test does not depend on which one the layout uses.
    const int shows = Form->FPageShows + Form->FCardFills;
    Form->MembershBtnClick(Form->AddToGroupACMI);
    ASSERT_EQ(places.size(), 1);
    // Worked out from the top left corner of the More button: a little to the left and just below
    // the toolbar, with both distances scaled to the screen's DPI.
    EXPECT_EQ(places[0], QPoint(at.x() - ScaleByDPI(5), at.y() + Form->ContActionsTB->height() + ScaleByDPI(4)));
    EXPECT_EQ(Form->FPageShows + Form->FCardFills, shows) << "nothing changed: nothing refreshed";
    change = true;
    Form->MembershBtnClick(Form->MembershBtn);
    ASSERT_EQ(places.size(), 2);
    // The position -1, -1 stands for "no place given": from this button the dialog chooses its
    // own.
    EXPECT_EQ(places[1], QPoint(-1, -1));
    EXPECT_GT(Form->FPageShows + Form->FCardFills, shows);
}

TEST_F(ContactsSavedViewsTest, recentSearchesShowAtMostFifteenAndAChosenOneRunsAndMovesToTheTop) {
    NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"));
    Open(2);
    SetLangTexts({{899, QStringLiteral("(none)")}});
    Form->RecentSMIPopup();
    ASSERT_EQ(Form->RecentSMI->actions().size(), 1);
    EXPECT_FALSE(Form->RecentSMI->actions()[0]->isEnabled());
    EXPECT_EQ(Form->RecentSMI->actions()[0]->text(), QStringLiteral("(none)"));
    QStringList recent;
    for (int i = 0; i < 20; ++i) recent << QStringLiteral("term%1").arg(i);
    // Among terms that find nobody, the fourth one matches a contact, so running it has a visible
    // effect on the list.
    recent[3] = QStringLiteral("Bob");
    UIValues::SearchHistory::ContFind = recent;
    Form->RecentSMIPopup();
    const QList<QAction*> entries = Form->RecentSMI->actions();
    ASSERT_EQ(entries.size(), 15);
    EXPECT_EQ(entries[14]->text(), QStringLiteral("term14"));
    entries[3]->trigger();
    EXPECT_EQ(Form->FindCB->text(), QStringLiteral("Bob"));
    EXPECT_EQ(UIValues::SearchHistory::ContFind.Get().value(0), QStringLiteral("Bob"));
    // The history had 20 terms and still has 20, so the chosen one was moved to the top and not
    // added a second time. The limit of 15 concerns the menu and does not shorten the history.
    EXPECT_EQ(UIValues::SearchHistory::ContFind.Get().size(), 20);
    EXPECT_TRUE(Loaded(1)) << "the search ran";
}

// The command needs two services, the vCard export and the mail program, and is hidden while
// either is absent. The test adds them one after the other and then goes through success,
// cancelling and failure.
TEST_F(ContactsSavedViewsTest, sendingViaMailAttachesTheExportedVCardsAndIsHiddenWithoutTheExport) {
    NewContact(QStringLiteral("Ann"));
    NewContact(QStringLiteral("Bob"));
    Open(2);
    SetLangTexts({{14650, QStringLiteral("No vCards")}});
    SelectContactNames(*Form, {QStringLiteral("Ann")});
    Form->ContactsVT->setFocus();
    // The command's visibility is set from two places, the context menu and a toolbar submenu.
    // Both handlers are run without opening a menu, and they must agree.
    const auto shown = [&] {
        emit Form->ContactPM->aboutToShow();
        const bool contactMenu = Form->SendViaMail->isVisible();
        Form->TBXSubmenuItem4Popup();
        EXPECT_EQ(Form->SendViaMail->isVisible(), contactMenu);
        return contactMenu;
    };
    EXPECT_FALSE(shown()) << "no vCard export yet";

    struct TSent {
        QString Subject, Body;
        QStringList Files;
    };
    std::vector<TSent> sent;
    QStringList errors;
    // cancelAt is the index of the contact at which the export acts as cancelled, and -1 lets it
    // run to the end. The fake reads these variables anew at each export, so changing them changes
    // the next call.
    int exports = 0, cancelAt = -1;
    bool fail = false, attachNothing = false;
    TErrorBoxes boxes(errors, 80);
    // Created later, after the export fake, so that the state with an export but no way to send
    // can be checked in between.
    std::unique_ptr<vexatest::TProgramShellFake> program;
    vexatest::TExportShellFake vcards;
    vcards.OnContactsToVCardAttachments = [&](TContactView& View, TAttachmentList& Attachments) {
        ++exports;
        if (fail) throw std::runtime_error("disk full");
        for (qsizetype i = 0; i < View.Contacts().Count(); ++i) {
            // Returns after the earlier contacts have been attached: with cancelAt 1 one file is
            // already in the list, with 0 there is none.
            if (i == cancelAt) return -1;
            if (!attachNothing) Attachments.AddNew()->SetFileName(View.Contacts().Get(i)->Subject() + QStringLiteral(".vcf"));
        }
        return int(View.Contacts().Count());
    };
    EXPECT_FALSE(shown()) << "nothing to send it with";
    program = std::make_unique<vexatest::TProgramShellFake>();
    program->OnSendMailMessage = [&](const QString& Subject, const QString& Body, TAttachmentList* Attachments) {
        TSent one{Subject, Body, {}};
        // The mail program may be called without a list of attachments, so the pointer is tested
        // before it is used.
        for (qsizetype i = 0; Attachments && i < Attachments->Count(); ++i) one.Files << Attachments->Get(i)->FileName();
        sent.push_back(one);
        return true;
    };
    EXPECT_TRUE(shown());

    // One contact: its subject, its full text, its vCard.
    TContact* ann = Form->GetFocusedContact();
    ASSERT_TRUE(ann);
    Form->SendViaMail->trigger();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Subject, QStringLiteral("Ann"));
    EXPECT_EQ(sent[0].Body, ann->GetFullText());
    EXPECT_EQ(sent[0].Files, QStringList{QStringLiteral("Ann.vcf")});
    // Several: no subject, the texts apart by a line of 25 hyphens, in list order.
    SelectContactNames(*Form, {QStringLiteral("Ann"), QStringLiteral("Bob")});
    Form->SendMailMIClick();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[1].Subject.isEmpty());
    EXPECT_TRUE(sent[1].Body.contains(QStringLiteral("\r\n\r\n") + QString(25, u'-') + QStringLiteral("\r\n\r\n")));
    EXPECT_EQ(sent[1].Files, (QStringList{QStringLiteral("Ann.vcf"), QStringLiteral("Bob.vcf")}));
    // Cancelled after the first: what was attached goes; before it: nothing, unasked.
    cancelAt = 1;
    // The export reports a cancel, but one card is attached already, so the message still goes out
    // with that file.
    Form->SendMailMIClick();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].Files, QStringList{QStringLiteral("Ann.vcf")});
    cancelAt = 0;
    // Here nothing was attached before the cancel. As the user chose to stop, no message is sent
    // and no error is shown.
    Form->SendMailMIClick();
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_TRUE(errors.isEmpty());
    // The export failing or attaching nothing: nothing sent, a clear message.
    cancelAt = -1;
    fail = true;
    Form->SendMailMIClick();
    fail = false;
    attachNothing = true;
    Form->SendMailMIClick();
    EXPECT_EQ(sent.size(), 3u);
    // The two failures differ in their message: an exception adds its own text to the caption,
    // while an export that attached nothing shows the caption alone.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("No vCards")) && errors[0].contains(QStringLiteral("disk full")))
        << errors[0].toStdString();
    EXPECT_EQ(errors[1], QStringLiteral("No vCards"));
    // One export for each of the six sends: one contact, two contacts, the two cancelled ones, the
    // failing one and the one attaching nothing. The counter rises before the exception is thrown,
    // so the failing one counts too.
    EXPECT_EQ(exports, 6);
}

// Adds a controlled list of languages to the fixture, because the alphabets of the letters bar are
// read from language files. A language is known by its place in LanguageList for CurrentLanguage,
// but by its ID in LettersLangs and on the buttons.
class ContactsLettersTest : public ContactsSavedViewsTest {
protected:
    void SetUp() override {
        ContactsSavedViewsTest::SetUp();
        SavedLanguages = LanguageList;
        SavedCurrent = CurrentLanguage;
        // Emptied so that the alphabets come solely from the files a test writes with AddLanguage.
        LanguageList.clear();
        Settings::Contacts::ShowLetters = true;
    }
    void TearDown() override {
        // The window has to go before the languages it was built from are exchanged. The base
        // class resets the pointer again, which does nothing on an empty one.
        Form.reset();
        LanguageList = SavedLanguages;
        CurrentLanguage = SavedCurrent;
        Settings::Contacts::ShowLetters.Reset();
        Settings::Contacts::LettersLangs.Reset();
        Settings::Options::Theme.Reset();
        ContactsSavedViewsTest::TearDown();
    }
    // A language file with its [Info] section and a "Letters" line in the
    // section given (none when Letters is null).
    void AddLanguage(const QString& Name, int ID, const char* Letters, const char* Section = "Info") {
        const QString path = Dir.path() + u'/' + Name + QStringLiteral(".lng");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "[Info]\nLanguageName=" + Name.toUtf8() + "\n";
        // Null and an empty string are different cases: null writes no letters line at all, an
        // empty string writes one without any letters.
        if (Letters) text += "[" + QByteArray(Section) + "]\nletters=" + QByteArray(Letters) + "\n";
        file.write(text);
        // The order of the calls sets the index that CurrentLanguage refers to: the first language
        // added is 0, whatever its ID.
        LanguageList.push_back(TLanguageInfo{Name, ID, path, QString(), QString()});
    }
    QStringList Captions() {
        QStringList out;
        // Read from the property and not from what is painted, because the painted caption is
        // turned into upper case.
        for (QToolButton* b : Form->LetterButtons()) out << b->property("Caption").toString();
        return out;
    }
    // A drag of the splitter right of the bar, through the mouse moves given
    // (offsets from where it starts).
    void DragSplitter(std::initializer_list<int> Moves) {
        QWidget* handle = Form->Splitter3;
        const QPoint local(1, 5);
        // Taken once before the press. The splitter itself moves during the drag, so the screen
        // positions must all be counted from where it stood at the start.
        const QPoint start = handle->mapToGlobal(local);
        const auto send = [&](QEvent::Type Type, int Dx, Qt::MouseButtons Buttons) {
            QMouseEvent event(Type, QPointF(local + QPoint(Dx, 0)), QPointF(start + QPoint(Dx, 0)), Qt::LeftButton, Buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
        int last = 0;
        // Keeps the last offset as well, so the button is released where the final move ended and
        // the release adds no movement of its own.
        for (const int dx : Moves) send(QEvent::MouseMove, last = dx, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, last, Qt::NoButton);
    }
    // English, Cyrillic, Greek and Hebrew letters, the window open on one
    // contact with the alphabets Shown.
    void OpenWithAlphabets(const QString& Shown) {
        AddLanguage(QStringLiteral("English"), 9, "abcdefghijklmnopqrstuvwxyz");
        AddLanguage(QStringLiteral("Russkij"), 25, "\u0430\u0431\u0432");
        AddLanguage(QStringLiteral("Greek"), 8, "\u03b1\u03b2\u03b3");
        AddLanguage(QStringLiteral("Hebrew"), 13, "\u05d0\u05d1\u05d2");
        // Index 0 is English, the language added first. Its ID 9 is what the list of shown
        // alphabets contains.
        CurrentLanguage = 0;
        Settings::Contacts::LettersLangs = Shown;
        NewContact(QStringLiteral("Ann"));
        Open(1);
        // Lays the buttons out at once, so a test can look at them without waiting for a resize
        // event.
        Form->BtnPanResize();
    }
    QList<QToolButton*> ButtonsOf(int LanguageID) {
        QList<QToolButton*> out;
        // Compares the language ID kept on the button. The letters would not do, as a caption can
        // cover a whole group.
        for (QToolButton* b : Form->LetterButtons())
            if (b->property("LetterLang").toInt() == LanguageID) out << b;
        return out;
    }
    QTemporaryDir Dir;
    std::vector<TLanguageInfo> SavedLanguages;
    int SavedCurrent = -1;
};

TEST_F(ContactsLettersTest, lettersAreGroupedEvenlyOverTheButtons) {
    const QString latin = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    // 26 letters over 10 buttons make 2.6 each. The expected groups end at the rounded multiples
    // 3, 5, 8, 10, 13 and so on up to 26, so two and three letters alternate without a short rest
    // at the end. Groups of two are written without a hyphen.
    EXPECT_EQ(LetterGroupCaptions(latin, 10),
              (QStringList{"a-c", "de", "f-h", "ij", "k-m", "n-p", "qr", "s-u", "vw", "x-z"}));
    // With fewer letters than buttons each letter gets one button, and no empty captions are added
    // to fill the rest.
    EXPECT_EQ(LetterGroupCaptions(QStringLiteral("abc"), 5), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(LetterGroupCaptions(latin, 0).isEmpty());
    EXPECT_TRUE(LetterGroupCaptions(latin, -1).isEmpty());
}

// The Latin alphabet is taken from the English file alone. With just a German one there are no
// letters to show, yet the bar keeps a column for the language of the interface.
TEST_F(ContactsLettersTest, withoutAnEnglishFileThereIsNoAlphabetAndNoButtonAtAll) {
    AddLanguage(QStringLiteral("Deutsch"), 7, "abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00fc");
    CurrentLanguage = 0;
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Form->BtnPanResize();
    EXPECT_TRUE(Form->FLettersList.isEmpty());
    EXPECT_TRUE(Form->LetterButtons().isEmpty()) << "not even 123";
    EXPECT_EQ(*Form->FContLettersLangs, QStringList{QStringLiteral("7")}) << "the UI language, its column empty";
    EXPECT_GT(Form->BtnPan->width(), 0);
    Form->LettersLangBtnClick();
    Form->LettersLangPM->hide();
    EXPECT_TRUE(Form->LettersLangPM->actions().isEmpty());
}

TEST_F(ContactsLettersTest, unknownLanguagesAreDroppedAndOtherLatinFilesGiveWayToEnglish) {
    AddLanguage(QStringLiteral("Francais"), 12, "abcdefghijklmnopqrstuvwxyz", "Texts");
    AddLanguage(QStringLiteral("English"), 9, "abcdefghijklmnopqrstuvwxyz", "Texts");
    AddLanguage(QStringLiteral("Russkij"), 25, "\u0430\u0431\u0432");
    AddLanguage(QStringLiteral("Empty"), 30, "");
    AddLanguage(QStringLiteral("None"), 31, nullptr);
    CurrentLanguage = 1;
    // None of the four entries can stay: x is no number, 12 is a Latin alphabet replaced by the
    // English one, 77 has no file, and 30 has an empty alphabet. The list then falls back to the
    // interface language, index 1 with ID 9.
    Settings::Contacts::LettersLangs = QStringLiteral("x,12,77,30");
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Form->BtnPanResize();
    // Two alphabets remain of five files. The English letters stand in another section than [Info]
    // here and are found all the same.
    EXPECT_EQ(Form->FLettersList, (QStringList{QStringLiteral("abcdefghijklmnopqrstuvwxyz"), QStringLiteral("\u0430\u0431\u0432")}));
    EXPECT_EQ(*Form->FContLettersLangs, QStringList{QStringLiteral("9")}) << "nothing known left: the UI language";
    EXPECT_EQ(Form->BtnPan->width(), Form->LettersPitch());
    ASSERT_FALSE(Form->LetterButtons().isEmpty());
    EXPECT_EQ(Form->LetterButtons()[0]->property("Caption").toString(), QStringLiteral("123"));
    // The Cyrillic alphabet as a second (left) column.
    Form->LettersLangMIClick(1, true);
    // The menu's index counts the alphabets, not the languages: Russkij is 1 among the alphabets
    // although it is 2 in LanguageList.
    EXPECT_EQ(*Form->FContLettersLangs, (QStringList{QStringLiteral("9"), QStringLiteral("25")}));
    EXPECT_EQ(Form->BtnPan->width(), 2 * Form->LettersPitch());
    EXPECT_TRUE(Captions().contains(QStringLiteral("\u0431")));
    Form->LettersLangMIClick(1, false);
    EXPECT_FALSE(Captions().contains(QStringLiteral("\u0431")));
}

TEST_F(ContactsLettersTest, aBarShorterThanTwoRowsHasNoLetterButtons) {
    AddLanguage(QStringLiteral("English"), 9, "abcdefghijklmnopqrstuvwxyz");
    CurrentLanguage = 0;
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Form->BtnPanResize();
    QWidget panel;
    // Exactly two rows high, plus the space kept free at the bottom. A bare widget is used so that
    // the height can be set freely, without the window's own layout.
    panel.resize(Form->LettersPitch(), 2 * TContactsForm::LettersRowHeight() + Form->FLettBtnBottom + 8);
    Form->LayoutLetterColumn(&panel, Form->FLettersList[0], 9, 0);
    int letters = 0;
    // Counts just the buttons that carry the English ID; the 123 button in the first row carries
    // another value and stays out of the count.
    for (QObject* c : panel.children()) letters += c->property("LetterLang").toInt() == 9 ? 1 : 0;
    EXPECT_EQ(letters, 1) << "two rows: the 123 button and one group";
    QWidget small;
    small.resize(Form->LettersPitch(), TContactsForm::LettersRowHeight() + Form->FLettBtnBottom + 8);
    Form->LayoutLetterColumn(&small, Form->FLettersList[0], 9, 0);
    letters = 0;
    for (QObject* c : small.children()) letters += c->property("LetterLang").toInt() == 9 ? 1 : 0;
    EXPECT_EQ(letters, 0);
}

// A letter leads to the first contact whose name starts with it or comes after it in the alphabet,
// in either sort direction. With no such contact the last name in the alphabet is taken.
TEST_F(ContactsLettersTest, aLetterFocusesTheFirstContactFromItForwardOrBackwardAndNothingWhenSortedByCreation) {
    AddLanguage(QStringLiteral("English"), 9, "abcdefghijklmnopqrstuvwxyz");
    CurrentLanguage = 0;
    // Upper and lower case are mixed, so a search or a sort that minded the case would find the
    // wrong contact.
    for (const char* name : {"adam", "Bella", "carl", "Dora"}) NewContact(QString::fromLatin1(name));
    Open(4);
    // Tall enough for one button per letter.
    Form->resize(1000, 1400);
    // Waits for the layout to make the bar higher than 30 rows, enough for the 123 button and 26
    // single letters. In a lower bar letters share a button and a caption like "c" would not
    // exist.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->BtnPan->height() > 30 * TContactsForm::LettersRowHeight(); }, 5000));
    Form->BtnPanResize();
    const auto letter = [&](const QString& Caption) {
        for (QToolButton* b : Form->LetterButtons())
            if (b->property("Caption").toString() == Caption) return b;
        return static_cast<QToolButton*>(nullptr);
    };
    const auto focused = [&] {
        TContact* c = Form->GetFocusedContact();
        return c ? c->GetFieldByID(1) : QString();
    };
    struct TCase {
        qint32 Sort;
        QString Key, Expected;
    };
    QToolButton* c = letter(QStringLiteral("c"));
    ASSERT_TRUE(c);
    // Descending, the list reads Dora, carl, Bella, adam. There "c" still finds carl, and "z",
    // which nobody reaches, gives Dora in both directions.
    const TCase cases[] = {{1, "b", "Bella"}, {1, "c", "carl"}, {1, "z", "Dora"}, {-1, "c", "carl"}, {-1, "z", "Dora"}, {-1, "a", "adam"}};
    for (const TCase& t : cases) {
        Form->FContView->SetSortField(t.Sort);
        Form->LoadContacts(QString(), false);
        ASSERT_TRUE(Loaded(4));
        QToolButton* b = letter(t.Key);
        ASSERT_TRUE(b) << t.Key.toStdString();
        Form->LetterButtonClick(b);
        EXPECT_EQ(focused(), t.Expected) << t.Sort << " " << t.Key.toStdString();
        // The jump replaces the selection; contacts found by earlier letters must not stay
        // selected.
        EXPECT_EQ(Form->ContactsVT->selectionModel()->selectedRows().size(), 1);
    }
    // The people layout sorted by creation time: nothing moves.
    Form->SplitModeClick(0);
    // In this order names are not sorted at all, so a letter has no place to lead to and the focus
    // must stay where it was.
    Form->FContView->SetSortField(-93);
    Form->LoadContacts(QString(), false);
    ASSERT_TRUE(Loaded(4));
    const QString before = focused();
    Form->LetterButtonClick(letter(QStringLiteral("a")) ? letter(QStringLiteral("a")) : c);
    EXPECT_EQ(focused(), before);
}

TEST_F(ContactsLettersTest, anEmptyListTakesTheFocusAndSelectsNothing) {
    AddLanguage(QStringLiteral("English"), 9, "abcdefghijklmnopqrstuvwxyz");
    CurrentLanguage = 0;
    NewContact(QStringLiteral("Ann"));
    Open(1);
    // A tag that no contact has empties the list while the letters bar stays in use, which is the
    // case the click has to cope with.
    Form->FTagsFiltered = {QStringLiteral("no such tag")};
    Form->LoadContacts(QString(), false);
    ASSERT_TRUE(Loaded(0));
    Form->BtnPanResize();
    ASSERT_FALSE(Form->LetterButtons().isEmpty());
    Form->LetterButtonClick(Form->LetterButtons().last());
    EXPECT_TRUE(Form->ContactsVT->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(Form->ContactsVT->currentIndex().isValid());
}

// Widths snap to whole columns, and the alphabets are dropped at the end of a drag. However many
// columns one drag takes away, the list of alphabets loses a single entry.
TEST_F(ContactsLettersTest, narrowingByThreeColumnsInOneDragDropsOnlyTheLastAlphabet) {
    OpenWithAlphabets(QStringLiteral("9,25,8,13"));
    const int pitch = Form->LettersPitch();
    ASSERT_EQ(Form->BtnPan->width(), 4 * pitch);
    ASSERT_FALSE(ButtonsOf(13).isEmpty());
    const QStringList all{QStringLiteral("9"), QStringLiteral("25"), QStringLiteral("8"), QStringLiteral("13")};
    // Less than half a column snaps back: nothing changes.
    DragSplitter({-(pitch / 2) + 1});
    // The drag stays one pixel under half a column, so the width rounds back to four columns.
    EXPECT_EQ(Form->BtnPan->width(), 4 * pitch);
    EXPECT_EQ(*Form->FContLettersLangs, all);
    // Three columns narrower in one drag, through the widths between.
    DragSplitter({-pitch, -2 * pitch, -3 * pitch - 2});
    EXPECT_EQ(Form->BtnPan->width(), pitch);
    // The bar is now one column wide but three alphabets stay in the list. Handling each width
    // passed on the way as a change of its own would have dropped more.
    EXPECT_EQ(*Form->FContLettersLangs, all.mid(0, 3)) << "only the last alphabet goes";
    EXPECT_TRUE(ButtonsOf(13).isEmpty());
    const QList<QToolButton*> english = ButtonsOf(9);
    ASSERT_FALSE(english.isEmpty());
    // The English column is the one that remains visible, so its buttons have to lie completely
    // within the single column that is left.
    for (QToolButton* b : english) EXPECT_TRUE(b->x() >= 0 && b->geometry().right() < pitch) << b->x();
    // Dragging never widens the bar, and an unchanged width drops nothing.
    DragSplitter({2 * pitch});
    EXPECT_EQ(Form->BtnPan->width(), pitch);
    EXPECT_EQ(*Form->FContLettersLangs, all.mid(0, 3));
    // From nothing shown, one column brings English.
    for (int i = 2; i >= 0; --i) Form->LettersLangMIClick(i, false);
    EXPECT_EQ(Form->BtnPan->width(), 0);
    // With nothing shown the bar has no width, and this is the one case in which a drag widens it.
    // The new column is filled with English.
    DragSplitter({pitch});
    EXPECT_EQ(Form->BtnPan->width(), pitch);
    EXPECT_EQ(*Form->FContLettersLangs, QStringList{QStringLiteral("9")});
}

TEST_F(ContactsLettersTest, theButtonsKeepTheirPlaceFromTheRightEdgeAndTheAlphabetButtonSitsInTheCorner) {
    OpenWithAlphabets(QStringLiteral("9,25"));
    const int pitch = Form->LettersPitch();
    ASSERT_EQ(Form->BtnPan->width(), 2 * pitch);
    const auto corner = [&] {
        const QRect r = Form->LettersLangBtn->geometry();
        EXPECT_EQ(r.x(), Form->BtnPan->width() - r.width() - 2);
        EXPECT_EQ(r.y(), Form->BtnPan->height() - r.height() - 2);
        EXPECT_EQ(Form->PaintBox1->geometry(), Form->BtnPan->rect());
    };
    corner();
    // QPointer turns null when its button is destroyed, so the later check can tell buttons that
    // were moved from buttons that were made anew.
    QList<QPointer<QToolButton>> buttons;
    QList<int> gaps;
    for (QToolButton* b : Form->LetterButtons()) {
        buttons << b;
        // The distance from the right edge is what has to stay the same; the x position itself
        // changes with the width of the bar.
        gaps << Form->BtnPan->width() - b->x();
    }
    ASSERT_GT(buttons.size(), 4);
    Form->BtnPan->setFixedWidth(3 * pitch);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->BtnPan->width() == 3 * pitch; }, 5000));
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        ASSERT_TRUE(buttons[i]) << "kept, not made anew";
        EXPECT_EQ(Form->BtnPan->width() - buttons[i]->x(), gaps[i]) << buttons[i]->property("Caption").toString().toStdString();
    }
    // Taller: the column gets more buttons, still from the right edge.
    Form->resize(1000, 1400);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->BtnPan->height() > 30 * TContactsForm::LettersRowHeight(); }, 5000));
    corner();
    EXPECT_EQ(ButtonsOf(9).size(), 26);
    // English is first in the list and therefore the rightmost column: each of its buttons starts
    // one pixel less than a column's width from the right edge.
    for (QToolButton* b : ButtonsOf(9)) EXPECT_EQ(Form->BtnPan->width() - b->x(), pitch - 1);
}

TEST_F(ContactsLettersTest, captionsAreSmallUpperCaseAndGreyOrWhiteUnderTheMouse) {
    AddLanguage(QStringLiteral("English"), 9, "abcdefghijklmnopqrstuvwxyz");
    CurrentLanguage = 0;
    NewContact(QStringLiteral("Ann"));
    Open(1);
    Form->BtnPanResize();
    ASSERT_GT(Form->LetterButtons().size(), 1);
    // Not the first button, because that one is "123" and has no upper case form; the check that
    // the painted text differs from the caption needs a letter.
    QToolButton* b = Form->LetterButtons()[1];
    const QRect rect(0, 0, 27, 22);
    Settings::Options::Theme = 0;
    TContactsForm::TLetterCaptionLook look = TContactsForm::LetterCaptionLook(b, rect);
    EXPECT_EQ(look.Text, QLocale().toUpper(b->property("Caption").toString()));
    EXPECT_NE(look.Text, b->property("Caption").toString());
    EXPECT_EQ(look.PixelSize, ScaleByDPI(9));
    EXPECT_EQ(look.Color, QColor(0x66, 0x66, 0x66));
    EXPECT_EQ(look.Rect, QRect(0, 0, 26, 22)) << "the right edge one pixel in";
    Settings::Options::Theme = 1;
    EXPECT_EQ(TContactsForm::LetterCaptionLook(b, rect).Color, QColor(0xF0, 0xF0, 0xF0));
    // Set by hand, so the look under the mouse can be checked without a real cursor.
    b->setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_EQ(TContactsForm::LetterCaptionLook(b, rect).Color, QColor(Qt::white));
    b->setAttribute(Qt::WA_UnderMouse, false);
}

TEST_F(ContactsLettersTest, theAlphabetButtonAndTheSplitterPaintOnTheWindowColourAndTheGlyphTurnsBlueUnderTheMouse) {
    AddLanguage(QStringLiteral("English"), 9, "abcdefghijklmnopqrstuvwxyz");
    CurrentLanguage = 0;
    NewContact(QStringLiteral("Ann"));
    Open(1);
    // The image list is shared by the program, so it is kept here and put back as soon as the
    // button's checks are done.
    TImageList* saved = MainImageList(TMainImageList::SortGlyphsIL);
    TImageList glyphs(nullptr, QStringLiteral("SortGlyphsIL"), 8, 8);
    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QImage red = clear;
    red.fill(Qt::red);
    // Image 0 is transparent and image 1 is red. A red pixel in the middle therefore proves that
    // image 1 was drawn, and its colour is easy to tell from the window's.
    glyphs.Add(clear);
    glyphs.Add(red);
    SetMainImageList(TMainImageList::SortGlyphsIL, &glyphs);
    // Paints onto a transparent picture, so a pixel the handler leaves alone keeps an alpha of 0
    // and can be told from one painted in the window colour.
    const auto render = [](QWidget* Target, const std::function<void(QPainter&)>& Paint) {
        QImage image(Target->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter canvas(&image);
        Paint(canvas);
        return image;
    };
    const QColor window = ToQColor(clWindow);
    QToolButton* button = Form->LettersLangBtn;
    const QPoint centre(button->width() / 2, button->height() / 2);
    const auto paintButton = [&](QPainter& Canvas) { Form->LettersLangBtnPaint(Canvas); };
    QImage plain = render(button, paintButton);
    EXPECT_EQ(plain.pixelColor(0, 0), window);
    EXPECT_EQ(plain.pixelColor(centre), QColor(Qt::red)) << "image 1, centred";
    button->setAttribute(Qt::WA_UnderMouse, true);
    // The glyph's shape is kept but its red is replaced by the highlight colour, so the picture
    // itself needs no second version.
    EXPECT_EQ(render(button, paintButton).pixelColor(centre), QColor(0x31, 0x9D, 0xD5));
    button->setAttribute(Qt::WA_UnderMouse, false);
    // The replacement list is a local variable and must be out of use before the test ends.
    // Putting the old one back here also lets the painting below run with the usual images.
    SetMainImageList(TMainImageList::SortGlyphsIL, saved);
    // The splitter leaves its first column to the list's border but in the people layout.
    const auto paintSplitter = [&](QPainter& Canvas) { Form->Splitter3Paint(Canvas); };
    QImage table = render(Form->Splitter3, paintSplitter);
    EXPECT_EQ(table.pixelColor(0, 2).alpha(), 0);
    EXPECT_EQ(table.pixelColor(1, 2), window);
    // Position 0 is the people layout, where the first column is painted too and must now have the
    // window colour.
    Form->SplitModeClick(0);
    ASSERT_TRUE(Loaded(1));
    EXPECT_EQ(render(Form->Splitter3, paintSplitter).pixelColor(0, 2), window);
}

} // namespace
