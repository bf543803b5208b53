// The list's filters on a small mailbox of its own: the combined test as one
// table over the loaded messages, the search terms of the preview, the
// column filter window's values and stored lines, the column-filter mode
// and the quick filters across folders.
#include "mail/window/MailFrm.h"
#include "mail/window/tests/MailWindowFixture.h"

#include "core/items/Template.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FindExpression.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/FilterForm.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <set>

namespace {

using vexatest::MailWindowBaseTest;

// Builds a small mailbox: an Inbox of five messages with distinct sender, unread and star marks,
// and a second folder that stays empty. Tests open the window through Show, set filter state
// directly on the form, and compare which subjects pass by their first word, so the order of the
// list plays no part.
class MailFiltersTest : public MailWindowBaseTest {
protected:
    // The check after the base set-up is needed because a failed ASSERT there returns from the
    // base method alone; without it this body would go on with a half-built mailbox.
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        if (HasFatalFailure()) return;
        // These settings are shared state outside the window, so they are pinned before a form
        // opens and put back in TearDown. FindField 0 is the starting point that the search cases
        // depart from.
        Settings::Mail::CardView = false;
        Settings::Mail::FindField = 0;
        Settings::Mail::KeepFind = false;
        Account = AddAccount(QStringLiteral("Work"), 1, false);
        ASSERT_NE(Account, nullptr);
        Inbox = Account->GetSpecialFolders(mftInbox);
        Other = AddFolder(*Account, QStringLiteral("Other"));
        // The marks overlap on purpose. Unread gives alpha and delta, starred gives alpha and
        // epsilon, so the two together leave just alpha, and beta and gamma carry neither mark.
        struct Shape {
            const char* Subject;
            const char* From;
            bool Unread;
            bool Flagged;
        };
        const Shape shapes[] = {
            {"alpha report", "Ann <ann@example.org>", true, true},
            {"beta plan", "Bob <bob@example.org>", false, false},
            {"gamma notes", "Cid <cid@example.org>", false, false},
            {"delta offer", "Dee <dee@example.org>", true, false},
            {"epsilon draft", "Eve <eve@example.org>", false, true},
        };
        // Dates run backwards: alpha gets DaysAgo(1) and epsilon DaysAgo(5), so no two messages
        // share a day.
        int day = 1;
        for (const Shape& s : shapes) {
            vexatest::TFixtureMessageShape shape;
            shape.Folder = Inbox;
            shape.Date = DaysAgo(day++);
            shape.Subject = QString::fromLatin1(s.Subject);
            shape.From = QString::fromLatin1(s.From);
            shape.Unread = s.Unread;
            shape.Flagged = s.Flagged;
            AddMessage(shape);
        }
    }
    // The form is closed before the settings are reset, so no open window works with the restored
    // values; the base class tears down last because the window uses what it set up.
    void TearDown() override {
        CloseForm();
        Settings::Mail::CardView.Reset();
        Settings::Mail::FindField.Reset();
        Settings::Mail::KeepFind.Reset();
        MailWindowBaseTest::TearDown();
    }
    // Runs the event loop until Done holds or Ms have passed. A timeout is not reported here: the
    // caller's next expectation has to notice it. Done is tested first, so a condition that
    // already holds costs no event round.
    static void WaitFor(const std::function<bool()>& Done, int Ms = 3000) {
        QElapsedTimer clock;
        clock.start();
        while (!Done() && clock.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Opens the window on one folder and returns once its list is built. The tree selects the
    // folder, which starts ShowMessagesTimer; after the load has settled, the list is rebuilt
    // explicitly so that tests start from a known state. The reference is good until CloseForm
    // runs in TearDown.
    TMailForm& Show(qint64 Folder) {
        TMailForm& f = OpenForm();
        f.LoadFolderTree(false, Folder);
        // Both parts are needed: the timer covers the delay before loading begins, FLoading the
        // load itself.
        WaitFor([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
        f.RebuildMessageList(true, QString(), true);
        return f;
    }
    // Another folder chosen as the user does, and its list built.
    void Choose(TMailForm& F, qint64 Folder) {
        // Selecting the node goes through the window's own folder change, unlike Show, which
        // rebuilds the tree. Tests of what survives a folder change depend on that path.
        SelectNodesByIDs(F.FoldersVT, QString::number(Folder));
        WaitFor([&] { return !F.ShowMessagesTimer->isActive() && !F.FLoading; });
    }
    // Looks up a loaded message by the start of its subject, case-sensitively. ADD_FAILURE records
    // a failure without ending the test, and callers use the result at once, so the name given
    // must be one of the loaded subjects.
    TMessage* M(TMailForm& F, const char* SubjectStart) {
        TMessageList& list = F.FView->Messages();
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->GetSubject().startsWith(QLatin1String(SubjectStart))) return list.Get(i);
        ADD_FAILURE() << "no message " << SubjectStart;
        return nullptr;
    }
    // The first words of the subjects that pass, in a set.
    std::set<std::string> Passing(TMailForm& F, const QString& Find, qint32 Skip = 0) {
        // Asks MessagePassesFilters about each loaded message instead of counting rows, so no
        // rebuild is needed between cases. Skip names a column whose own filter lines are left
        // out; 0 leaves out none.
        std::set<std::string> out;
        TMessageList& list = F.FView->Messages();
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (F.MessagePassesFilters(*list.Get(i), Find, Skip))
                out.insert(list.Get(i)->GetSubject().section(u' ', 0, 0).toStdString());
        return out;
    }
    // Each message's own marks: categories, tags, follow-ups, states.
    void Decorate(TMailForm& F) {
        // The marks are set on the loaded messages and Store is not called, so this must run after
        // Show has loaded them.
        M(F, "alpha")->SetidCategory(3);
        M(F, "alpha")->SetTags(QStringLiteral("red"));
        // The follow-up values cover both outcomes: the table's open follow-up row lets 0 and 50
        // through, while 100 and -2 do not count as open. Epsilon gets no follow-up at all.
        M(F, "alpha")->SetFollowUp(0);
        // Two tags in one comma-separated text. Beta is thereby the one message that satisfies
        // both red and blue, and alpha has red alone.
        M(F, "beta")->SetTags(QStringLiteral("blue,red"));
        M(F, "beta")->SetFollowUp(100);
        M(F, "gamma")->SetMessageStatus(msReply);
        M(F, "gamma")->SetFollowUp(-2);
        M(F, "delta")->SetMessageStatus(msForward);
        M(F, "delta")->SetPGPFlags(pfSigned);
        M(F, "delta")->SetidCategory(5);
        M(F, "delta")->SetFollowUp(50);
        M(F, "epsilon")->SetMessageStatus(msDraft);
        M(F, "epsilon")->SetPGPFlags(pfEncrypted);
    }
    void Reset(TMailForm& F) {
        // The table's cases share one window, so each thing a case may set has to be returned to
        // neutral here. A new filter used by a case needs its reset added, or it leaks into the
        // cases after it.
        F.FUnreadQuickFilter = F.FQFCategorized = F.FQFStarred = F.FQFContact = F.FQFTags = F.FQFAttachment =
            F.FQFFollowUp = false;
        F.HideReadMsg->setChecked(false);
        F.ClearKeptRead();
        F.FTagsFiltered.clear();
        F.FView->SetShowCategories({});
        // A null FFilters means the column filter is off, which differs from an empty list, where
        // the mode is on without lines.
        F.FFilters.reset();
        F.FContactAddrs.clear();
        Settings::Mail::FindField = 0;
    }
    TMailAccount* Account = nullptr;
    // Folders are kept as ids because the tree, the stored filters and new messages are all
    // addressed by id.
    qint64 Inbox = 0;
    qint64 Other = 0;
};

using Set = std::set<std::string>;

// Each row sets one filter state, asks for the passing subjects and compares the set. Marks come
// from Decorate once, since cases change filters and not messages.
TEST_F(MailFiltersTest, theCombinedTestAsOneTable) {
    TMailForm& f = Show(Inbox);
    // Decorate looks the five subjects up among the loaded messages, so a short list has to stop
    // the test here.
    ASSERT_EQ(f.FView->Messages().Count(), 5);
    Decorate(f);
    const Set all{"alpha", "beta", "gamma", "delta", "epsilon"};
    struct Case {
        const char* Name;
        std::function<void(TMailForm&)> Setup;
        // Terms parted by blanks must all match, though in different fields: "red" finds alpha and
        // beta, "red plan" leaves beta, which has one word as a tag and the other in its subject.
        // Letter case does not matter, as "RED" shows, while OR and NOT act as operators.
        QString Find;
        // With lines that include just Bob and Skip set to 704, all five messages pass, because
        // the column's own lines are not applied.
        qint32 Skip;
        Set Expected;
    };
    // Entries have the form column=value. Without the ~INCLUDE~ line "704=Bob" drops Bob's
    // message; with it, just the listed senders pass. The lambda keeps its own copy of the list,
    // so the Setup can run later and give the form a fresh list to own.
    auto lines = [](QStringList L) { return [L](TMailForm& F) { F.FFilters = std::make_unique<QStringList>(L); }; };
    // For column 703 values of one pair cancel out: 0 and 1 together let all pass. Values from
    // different pairs must both hold: 4 and 12 leave delta, which is forwarded and signed, and 5
    // and 12 leave nothing. For tags, red alone gives alpha and beta, and ~AND~ with red and blue
    // gives beta.
    const std::vector<Case> cases = {
        {"no filter", [](TMailForm&) {}, QString(), 0, all},
        {"unread", [](TMailForm& F) { F.FUnreadQuickFilter = true; }, QString(), 0, {"alpha", "delta"}},
        {"unread keeps the kept-read",
         [&](TMailForm& F) {
             F.FUnreadQuickFilter = true;
             // Kept-read ids are stored as text. Gamma is read, yet it passes the unread filter
             // beside alpha and delta because its id is in the set.
             F.FKeptRead.insert(QString::number(M(F, "gamma")->idItem()));
         },
         QString(), 0, {"alpha", "delta", "gamma"}},
        {"hide read", [](TMailForm& F) { F.HideReadMsg->setChecked(true); }, QString(), 0, {"alpha", "delta"}},
        {"categorized", [](TMailForm& F) { F.FQFCategorized = true; }, QString(), 0, {"alpha", "delta"}},
        {"starred", [](TMailForm& F) { F.FQFStarred = true; }, QString(), 0, {"alpha", "epsilon"}},
        {"from a contact, exact address",
         [](TMailForm& F) {
             F.FQFContact = true;
             F.FContactAddrs.insert(QStringLiteral("bob@example.org"), true);
             F.FContactAddrs.insert(QStringLiteral("CID@example.org"), true);
         },
         QString(), 0, {"beta"}},
        {"tagged", [](TMailForm& F) { F.FQFTags = true; }, QString(), 0, {"alpha", "beta"}},
        {"open follow-up", [](TMailForm& F) { F.FQFFollowUp = true; }, QString(), 0, {"alpha", "delta"}},
        {"with attachment: none has one", [](TMailForm& F) { F.FQFAttachment = true; }, QString(), 0, {}},
        {"two flags combine with and",
         [](TMailForm& F) {
             // Unread alone would pass alpha and delta, starred alone alpha and epsilon; the
             // expected result is their intersection.
             F.FUnreadQuickFilter = true;
             F.FQFStarred = true;
         },
         QString(), 0, {"alpha"}},
        {"category filter, 0 for none",
         [](TMailForm& F) { F.FView->SetShowCategories({QStringLiteral("5"), QStringLiteral("0")}); }, QString(), 0,
         {"beta", "gamma", "delta", "epsilon"}},
        {"tag filter", [](TMailForm& F) { F.FTagsFiltered = {QStringLiteral("blue")}; }, QString(), 0, {"beta"}},
        {"tag filter with untagged",
         [](TMailForm& F) { F.FTagsFiltered = {QStringLiteral("blue"), FindUntaggedEntry}; }, QString(), 0,
         {"beta", "gamma", "delta", "epsilon"}},
        {"search in address fields", [](TMailForm&) {}, QStringLiteral("bob"), 0, {"beta"}},
        {"search in tags", [](TMailForm&) {}, QStringLiteral("RED"), 0, {"alpha", "beta"}},
        {"search two terms and", [](TMailForm&) {}, QStringLiteral("red plan"), 0, {"beta"}},
        {"search or", [](TMailForm&) {}, QStringLiteral("gamma OR delta"), 0, {"gamma", "delta"}},
        {"search not", [](TMailForm&) {}, QStringLiteral("NOT red"), 0, {"gamma", "delta", "epsilon"}},
        {"body only with all fields, 0 misses it", [](TMailForm&) {}, QStringLiteral("Line 1 of"), 0, {}},
        {"body with -1", [](TMailForm&) { Settings::Mail::FindField = -1; }, QStringLiteral("message about gamma"),
         0, {"gamma"}},
        {"subject field", [](TMailForm&) { Settings::Mail::FindField = -2; }, QStringLiteral("example"), 0, {}},
        {"sender field", [](TMailForm&) { Settings::Mail::FindField = -3; }, QStringLiteral("eve@"), 0, {"epsilon"}},
        {"unbalanced quote and lone operators", [](TMailForm&) {}, QStringLiteral("\"beta || && AND"), 0, {}},
        {"exclude line of an older version",
         lines({QStringLiteral("704=Bob"), QStringLiteral("999=whatever")}), QString(), 0,
         {"alpha", "gamma", "delta", "epsilon"}},
        {"include lines", lines({QStringLiteral("704=~INCLUDE~"), QStringLiteral("704=Bob"), QStringLiteral("704=Eve")}),
         QString(), 0, {"beta", "epsilon"}},
        {"include lines skipped for their own column",
         lines({QStringLiteral("704=~INCLUDE~"), QStringLiteral("704=Bob")}), QString(), 704, all},
        {"tags any", lines({QStringLiteral("713=~INCLUDE~"), QStringLiteral("713=red")}), QString(), 0,
         {"alpha", "beta"}},
        {"tags all with and",
         lines({QStringLiteral("713=~INCLUDE~"), QStringLiteral("713=~AND~"), QStringLiteral("713=red"),
                QStringLiteral("713=blue")}),
         QString(), 0, {"beta"}},
        {"tags for none", lines({QStringLiteral("713=~INCLUDE~"), QStringLiteral("713=")}), QString(), 0,
         {"gamma", "delta", "epsilon"}},
        {"status unread", lines({QStringLiteral("703=~INCLUDE~"), QStringLiteral("703=0")}), QString(), 0,
         {"alpha", "delta"}},
        {"status unread with kept-read",
         [&](TMailForm& F) {
             // The list is built here rather than with the helper because the case also needs a
             // kept-read id. Beta is read and still passes status 0, so kept-read messages are
             // honoured by the column filter as well as by the quick filter.
             F.FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("703=0")});
             F.FKeptRead.insert(QString::number(M(F, "beta")->idItem()));
         },
         QString(), 0, {"alpha", "beta", "delta"}},
        {"status both of a pair do not restrict", lines({QStringLiteral("703=0"), QStringLiteral("703=1")}),
         QString(), 0, all},
        {"status reply", lines({QStringLiteral("703=2")}), QString(), 0, {"gamma"}},
        {"status not forwarded and signed", lines({QStringLiteral("703=5"), QStringLiteral("703=12")}), QString(), 0,
         {}},
        {"status forwarded and signed", lines({QStringLiteral("703=4"), QStringLiteral("703=12")}), QString(), 0,
         {"delta"}},
        {"status draft", lines({QStringLiteral("703=6")}), QString(), 0, {"epsilon"}},
        {"status encrypted", lines({QStringLiteral("703=10")}), QString(), 0, {"epsilon"}},
        {"status skipped for the status column", lines({QStringLiteral("703=10")}), QString(), 703, all},
        {"status garbage ignored", lines({QStringLiteral("703=x"), QStringLiteral("703=99")}), QString(), 0, all},
    };
    for (const Case& c : cases) {
        // Resetting before each case, not after it, also clears whatever a failed case has left
        // behind.
        Reset(f);
        c.Setup(f);
        EXPECT_EQ(Passing(f, c.Find, c.Skip), c.Expected) << c.Name;
    }
    // Clears the last case's state so that the search text is the one filter at work in the check
    // below.
    Reset(f);
    // A long search text is parsed without trouble and matches nothing.
    EXPECT_EQ(Passing(f, QString(10000, u'x')), Set{});
}

// Checks the terms BuildFindTerms leaves in FTextToFind: upper-cased, without operators and
// quotes, a quoted phrase kept as one term. For NOT x an empty entry precedes X, so code that
// walks the list has to cope with empty terms.
TEST_F(MailFiltersTest, searchTermsForTheHighlighting) {
    TMailForm& f = Show(Inbox);
    struct Case {
        QString Text;
        QStringList Terms;
    };
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral("word"), {QStringLiteral("WORD")}},
        {QStringLiteral("one two"), {QStringLiteral("ONE"), QStringLiteral("TWO")}},
        {QStringLiteral("a OR b"), {QStringLiteral("A"), QStringLiteral("B")}},
        {QStringLiteral("NOT x"), {QString(), QStringLiteral("X")}},
        {QStringLiteral("\"two words\""), {QStringLiteral("TWO WORDS")}},
    };
    for (const Case& c : cases) {
        // Setting the text normally starts the delayed search. With the signals blocked, the terms
        // come from the direct call below and no filter run interferes.
        f.FindCB->blockSignals(true);
        f.FindCB->setText(c.Text);
        f.FindCB->blockSignals(false);
        f.BuildFindTerms();
        EXPECT_EQ(f.FTextToFind, c.Terms) << c.Text.toStdString();
    }
}

TEST_F(MailFiltersTest, statusValuesOfTheColumnFilterWindow) {
    // All read first: no read/unread pair.
    for (const auto& m : Messages) {
        // Loads one message by id into a list of its own, changes it and stores it. This happens
        // before Show, so the window reads the changed state from the database.
        TMessageList list(*DB);
        list.Load(QString::number(m.ID));
        list.Get(0)->SetUnread(false);
        list.Get(0)->Store(false);
    }
    TMailForm& f = Show(Inbox);
    // An empty but non-null list stands for the column-filter mode switched on without lines, set
    // here without going through FilterExecute.
    f.FFilters = std::make_unique<QStringList>();
    // Gathers the codes the filter window offers. With no window it returns an empty set, which
    // would satisfy the check for absent codes, so the callers assert the window first.
    auto objects = [&] {
        std::set<int> out;
        if (!f.FFilterForm) return out;
        for (qsizetype i = 0; i < f.FFilterForm->FVariants.Count(); ++i) out.insert(f.FFilterForm->FVariants[i].Object);
        return out;
    };
    f.OpenColumnFilter(703);
    ASSERT_NE(f.FFilterForm, nullptr);
    EXPECT_FALSE(objects().count(0) || objects().count(1)) << "every message is read";
    f.FFilterForm->CancelBtnClick();
    // Pending events are run before the pointer is checked, as the closing of the window may
    // finish in the event loop.
    QApplication::processEvents();
    EXPECT_EQ(f.FFilterForm, nullptr);
    // Beta is changed in the loaded list and not stored, so the pair of values can appear only if
    // the window looks at the loaded messages.
    M(f, "beta")->SetUnread(true);
    f.OpenColumnFilter(703);
    ASSERT_NE(f.FFilterForm, nullptr);
    EXPECT_TRUE(objects().count(0) && objects().count(1)) << "one unread message offers both";
    EXPECT_TRUE(f.FFilterForm->FByObject);
    f.FFilterForm->CancelBtnClick();
    QApplication::processEvents();
}

TEST_F(MailFiltersTest, columnFilterLinesAreStoredPerFolderAndCheckingAllRemovesThem) {
    TMailForm& f = Show(Inbox);
    // FilterExecute is a switch: this call turns the mode on and creates the list, and the second
    // one near the end of the test turns it off.
    f.FilterExecute();
    ASSERT_NE(f.FFilters, nullptr);
    ASSERT_TRUE(f.FilterAction->isChecked());
    // Keep only Bob's message through the window.
    f.OpenColumnFilter(704);
    ASSERT_NE(f.FFilterForm, nullptr);
    QListWidget* lb = f.FFilterForm->VariantsLB;
    // Five senders plus at least the row in front of them; the loop below starts at row 1 and
    // leaves row 0 untouched.
    ASSERT_GT(lb->count(), 5);
    for (int r = 1; r < lb->count(); ++r) lb->item(r)->setCheckState(lb->item(r)->text() == u"Bob" ? Qt::Checked : Qt::Unchecked);
    f.FFilterForm->OKBtnClick();
    QApplication::processEvents();
    EXPECT_EQ(f.FFilterForm, nullptr);
    EXPECT_TRUE(f.FFilters->contains(QStringLiteral("704=Bob"))) << f.FFilters->join(u';').toStdString();
    EXPECT_EQ(f.GetMessageRowCount(), 1);
    // A new list read from the database shows that the line was stored and not just kept in the
    // form. The entry is found under the folder's id written as text.
    TTemplateList stored(*DB);
    stored.Load(ttMailFilter);
    TTemplate* t = stored.FindTemplate(QString::number(Inbox), false);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Text().contains(QStringLiteral("704=Bob")));
    // The other folder has its own (empty) lines; back again the filter holds.
    f.LoadFolderTree(false, Other);
    WaitFor([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
    f.RebuildMessageList(false);
    // Empty, not null: the mode stays on across folders, and just the lines change with the
    // folder.
    EXPECT_TRUE(f.FFilters->isEmpty());
    f.LoadFolderTree(false, Inbox);
    WaitFor([&] { return !f.ShowMessagesTimer->isActive() && !f.FLoading; });
    // Back in the Inbox nothing is set by hand, so the single row must come from the lines stored
    // for that folder.
    f.RebuildMessageList(true);
    EXPECT_EQ(f.GetMessageRowCount(), 1);

    // Checking every value again removes the column's lines.
    f.OpenColumnFilter(704);
    ASSERT_NE(f.FFilterForm, nullptr);
    // The list has to be fetched again: the first window is gone, and the earlier pointer with it.
    lb = f.FFilterForm->VariantsLB;
    for (int r = 0; r < lb->count(); ++r) lb->item(r)->setCheckState(Qt::Checked);
    f.FFilterForm->OKBtnClick();
    QApplication::processEvents();
    // The prefix test also covers a leftover ~INCLUDE~ line, which with no values behind it would
    // still be a line for the column.
    for (const QString& line : *f.FFilters) EXPECT_FALSE(line.startsWith(QLatin1String("704="))) << line.toStdString();
    EXPECT_EQ(f.GetMessageRowCount(), 5);

    // A click on the same column's button within 500 ms of the closing does
    // not open it again; another column's does.
    int opened = 0;
    // The handler is swapped so that a click records its field instead of opening a window. It
    // must be put back before the test ends, because the lambda refers to the local variable and
    // the form lives on until TearDown.
    const auto saved = f.ColumnFilterHandler;
    f.ColumnFilterHandler = [&](qint32 Field) { opened = Field; };
    // Header clicks take a column position while filter lines use field ids, so the position is
    // looked up first. indexOf gives -1 for an absent field, which the two assertions rule out.
    const int col = int(f.FColumnFields.indexOf(704));
    const int col2 = int(f.FColumnFields.indexOf(706));
    ASSERT_GE(col, 0);
    ASSERT_GE(col2, 0);
    QHeaderView* header = f.MessagesVT->header();
    // The point lies 5 pixels inside the column's right edge, on the button. The call has to
    // follow soon after the OK click above, since the refusal lasts for just 500 ms.
    f.MessagesVTHeaderClick(col, Qt::NoModifier, header->sectionViewportPosition(col) + header->sectionSize(col) - 5);
    EXPECT_EQ(opened, 0);
    f.MessagesVTHeaderClick(col2, Qt::NoModifier, header->sectionViewportPosition(col2) + header->sectionSize(col2) - 5);
    EXPECT_EQ(opened, 706);
    f.ColumnFilterHandler = saved;

    // Turning the mode off drops every folder's stored filter.
    f.FFilters->append(QStringLiteral("706=x"));
    // Gives the folder that is not shown a stored filter too, so that the count below proves more
    // than the removal of the current folder's entry.
    TTemplate* otherT = f.FSavedFilters->FindTemplate(QString::number(Other), true);
    otherT->SetTemplateType(ttMailFilter);
    otherT->SetText({QStringLiteral("706=y")});
    otherT->Store(false);
    f.FilterExecute();
    EXPECT_EQ(f.FFilters, nullptr);
    // Counts directly in the database, independent of the form's own list of saved filters.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from TemplateView where TemplateType=:P0"),
                                     int(ttMailFilter)),
              0);
    EXPECT_EQ(f.GetMessageRowCount(), 5);
}

TEST_F(MailFiltersTest, quickFiltersStayAcrossFoldersOnlyWithThePin) {
    TMailForm& f = Show(Inbox);
    f.QFStarred->trigger();
    EXPECT_TRUE(f.FQFStarred);
    EXPECT_TRUE(f.QFStarred->isChecked());
    // Alpha and epsilon are the two starred messages.
    EXPECT_EQ(f.GetMessageRowCount(), 2);
    EXPECT_TRUE(f.ClearFilters->isEnabled());
    Choose(f, Other);
    EXPECT_FALSE(f.FQFStarred) << "without the pin the flags are cleared";
    Choose(f, Inbox);
    // The flag has to be set again because the first change of folder cleared it; the pin is
    // pressed after that, with the filter already on.
    f.QFStarred->trigger();
    f.QFPinBtn->click();
    EXPECT_TRUE(f.QFPinBtn->isChecked());
    Choose(f, Other);
    EXPECT_TRUE(f.FQFStarred) << "the pin keeps them";
    Choose(f, Inbox);
    EXPECT_EQ(f.GetMessageRowCount(), 2);
    // Clearing leaves hide read and the pin alone.
    f.ClearFilters->trigger();
    EXPECT_FALSE(f.FQFStarred);
    EXPECT_TRUE(f.FQFPin);
    EXPECT_EQ(f.GetMessageRowCount(), 5);
}

TEST_F(MailFiltersTest, theSearchBoxWaitsForTypingAndTheFieldMenuStoresItsValue) {
    TMailForm& f = Show(Inbox);
    f.FindCB->setText(QStringLiteral("bob"));
    EXPECT_TRUE(f.FindTimer->isActive());
    EXPECT_EQ(f.GetMessageRowCount(), 5) << "nothing applied before the timer";
    // The three states follow one another: the typing delay, the filling of the list, and a load.
    // Waiting for the timer alone could look at a list still being filled.
    WaitFor([&] { return !f.FindTimer->isActive() && !f.FFindFilling && !f.FLoading; });
    EXPECT_EQ(f.GetMessageRowCount(), 1);
    // The field menu: item 4 (the sender) stores -2.
    const QList<QAction*> items = f.FindFieldsPM->actions();
    ASSERT_GE(items.size(), 10);
    EXPECT_EQ(items[0], f.RecentSMI->menuAction());
    EXPECT_TRUE(items[1]->isSeparator());
    // The menu entries carry the value for FindField in their HelpContext property, so handler and
    // test need not rely on the texts.
    EXPECT_EQ(items[3]->property("HelpContext").toInt(), 0);
    // The value -2 searches subjects, as the combined table shows. "bob" occurs only in a sender,
    // so the list falls from one row to none.
    f.FindFieldClick(items[4]);
    EXPECT_EQ(Settings::Mail::FindField.Get(), -2);
    // The hint is put together from language texts by number, so the check holds in whichever
    // language is loaded.
    EXPECT_TRUE(f.FindCB->GrayText().startsWith(GetLangStr(209) + u' ' + GetLangStr(1902)));
    WaitFor([&] { return !f.FFindFilling && !f.FLoading; });
    EXPECT_EQ(f.GetMessageRowCount(), 0) << "no subject holds bob";
    // The check marks are brought up to date when the menu is about to open, so the handler is
    // called before they are read.
    f.FindFieldsPMPopup();
    EXPECT_TRUE(items[4]->isChecked());
    // Emptying the box shows everything at once.
    f.FindCB->setText(QString());
    // Clearing skips the typing delay: no timer runs, and the full list is there without waiting.
    EXPECT_FALSE(f.FindTimer->isActive());
    EXPECT_EQ(f.GetMessageRowCount(), 5);
    EXPECT_TRUE(f.FTextToFind.isEmpty());
    // The recent list: at most 15, or one disabled entry.
    Settings::Mail::MailFind = QStringList();
    f.FindFieldsPMPopup();
    ASSERT_EQ(f.RecentSMI->actions().size(), 1);
    EXPECT_FALSE(f.RecentSMI->actions()[0]->isEnabled());
    QStringList many;
    // Twenty entries exceed the limit of 15, so the submenu has to cut the list.
    for (int i = 0; i < 20; ++i) many << QStringLiteral("s%1").arg(i);
    Settings::Mail::MailFind = many;
    f.FindFieldsPMPopup();
    EXPECT_EQ(f.RecentSMI->actions().size(), 15);
    // This fixture's TearDown does not reset MailFind, so the test empties it itself.
    Settings::Mail::MailFind = QStringList();
}

TEST_F(MailFiltersTest, theFillRunsInSlicesAndAnnouncesItselfOnlyWhenLong) {
    TMailForm& f = Show(Inbox);
    Settings::Mail::FindField = -1;
    // A short list finishes in the first slice, unannounced.
    f.FindCB->blockSignals(true);
    // With the signals blocked the typing timer does not start, and the direct call to
    // StartFindFill is the one fill that runs.
    f.FindCB->setText(QStringLiteral("gamma"));
    f.FindCB->blockSignals(false);
    f.StartFindFill();
    EXPECT_FALSE(f.FFindFilling);
    EXPECT_EQ(f.GetMessageRowCount(), 1);
    // 20,000 messages with bodies still to be read from their raw text: the
    // first slice projects more than a second and the fill goes on in slices.
    TMessageList& list = f.FView->Messages();
    const QByteArray raw = RawMessage({}, QStringLiteral("x@example.org"));
    for (int i = 0; i < 20000; ++i) {
        // The messages are added to the loaded list and not stored. Their raw text lacks "gamma",
        // so they lengthen the fill without adding rows to its result.
        TMessage* m = list.AddNew();
        m->SetSourceText(raw);
        m->SetidFolder(Inbox);
    }
    // The slice length is static and therefore shared by all windows of the process, hence the
    // saved value that is put back after the fill.
    const int savedSlice = TMailForm::FindFillSlice;
    TMailForm::FindFillSlice = 5;
    // A fill left unfinished before announces itself and goes on in slices.
    f.FFindFillUnfinished = true;
    f.StartFindFill();
    // Read straight after the call, before events run and a further slice can change it.
    const qsizetype firstSlice = f.FLastFillSliceCount;
    ASSERT_LT(firstSlice, list.Count()) << "one slice of 5 ms does not read 20,000 bodies";
    EXPECT_TRUE(f.FFindFilling);
    EXPECT_TRUE(f.FindFillTimer->isActive());
    EXPECT_TRUE(f.FindLbl->isHidden());
    // At 5 ms a slice, more than 20,000 messages take many timer rounds, so the default limit of 3
    // seconds is raised to 60.
    WaitFor([&] { return !f.FFindFilling; }, 60000);
    EXPECT_FALSE(f.FFindFilling);
    EXPECT_FALSE(f.FFindFillUnfinished);
    TMailForm::FindFillSlice = savedSlice;
    EXPECT_EQ(f.GetMessageRowCount(), 1);
    Settings::Mail::FindField = 0;
}

} // namespace
